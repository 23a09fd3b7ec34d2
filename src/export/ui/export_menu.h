#pragma once
// The File menu's export items and their handlers.
#include <string>

class QAction;
class QMenu;

namespace qv {

class TFormMain;

// Adds the three export items together to the File menu, before `before`: "Export MIDI
// file...", "Export karaoke file..." and "Export audio file..." (whose dialog
// AddExportAudioMenuItem connects once the window is whole).
void AddExportItems(TFormMain& form, QMenu* file, QAction* before);

// Where every export's save dialog starts: the folder of the last export of any of the three
// kinds in this window, else the open project's folder, else the home folder.
std::string ExportDialogFolder(const TFormMain& form);
void RememberExportFolder(TFormMain& form, const std::string& file);

// "Export MIDI file..." and "Export karaoke file...": a save dialog in ExportDialogFolder, the
// file written, a message on failure or on what to know.
void ExportMidiClick(TFormMain& form);
void ExportKaraokeClick(TFormMain& form);

}  // namespace qv

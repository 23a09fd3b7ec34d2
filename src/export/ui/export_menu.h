#pragma once
// The File menu's export items and their handlers.
class QMenu;

namespace qv {

class TFormMain;

// Adds the export items to the File menu (before its last item, Close).
void AddExportItems(TFormMain& form, QMenu* file);

// "Export MIDI file..." and "Export karaoke file...": a save dialog in the folder of the last
// export (else the project's), the file written, a message on failure or on what to know.
void ExportMidiClick(TFormMain& form);
void ExportKaraokeClick(TFormMain& form);

}  // namespace qv

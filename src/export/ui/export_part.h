#pragma once
// The File menu's export items and their commands: the MIDI and karaoke files and the audio
// export's dialog. GUI thread only.
#include <QObject>
#include <optional>
#include <string>

#include "export/io/audio_export.h"
#include "window/ui/window_part.h"

class QAction;
class QMenu;

namespace qv {

class ITrack0Player;
class TExportAudioDialog;

// What the exports read of the rest of the window.
class IExportHost {
 public:
  virtual ~IExportHost() = default;
  virtual const ITrack0Player* Track0Player() const = 0;  // none before the first audio file
  virtual bool Track0Open() const = 0;
  virtual int AudioSync() const = 0;  // TrackBarASync: how far the lyrics' timing is moved
  // The song plays on a MIDI device other than the built-in synthesiser.
  virtual bool ExternalMidiOut() const = 0;
  virtual double GraphSampleRate() const = 0;
  // The effect track 0 plays through now, with its settings; none without one.
  virtual std::optional<TExportEffect> RunningEffect() const = 0;
};

class TExportPart : public TWindowPart<IExportHost> {
  Q_OBJECT
 public:
  TExportPart(IWindowContext& context, IExportHost& host);
  ~TExportPart() override;

  // "Export MIDI file...", "Export karaoke file..." and "Export audio file..." together, before
  // `before` in the File menu.
  void AddMenuItems(QMenu* file, QAction* before);
  // The audio export's dialog, a child of the main window, opened by its menu item.
  void MakeAudioDialog();

  // Where every export's save dialog starts: the folder of the last export of any of the three
  // kinds in this window, else the open project's folder, else the home folder.
  std::string ExportDialogFolder() const;
  void RememberExportFolder(const std::string& file);

 public slots:
  // A save dialog in ExportDialogFolder, the file written, a message on failure or on what to know.
  void ExportMidiClick();
  void ExportKaraokeClick();

 private:
  std::string Choose(const char* title, const char* filter, const char* ext);

  QAction* audioItem_ = nullptr;
  std::string lastFolder_;
};

}  // namespace qv

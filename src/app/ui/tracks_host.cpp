// The track rows' side of the window: the MIDI output, the keyboard panel's channel, Stop and
// the mixer, forwarded to the main window.
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>

#include "app/ui/form_main.h"
#include "edit/ui/track_rows_part.h"

namespace qv {
namespace {

class TTracksHost final : public ITrackRowsHost {
 public:
  explicit TTracksHost(TFormMain& form) : f_(form) {}
  IMWMIDIOut* MidiOut() override { return f_.FMidiOut; }
  void SaveUndoText() override { f_.Project().SaveUndoText(); }
  void ApplyMixerGains() override { f_.Track0().ApplyMixerGains(); }
  int KeyboardChannel() override { return f_.Channels().SpinEditCh()->value(); }
  void ClearNoteCaption() override {
    f_.Channels().PanelANotes->clear();
  }
  void PressStop() override { f_.Transport().PressStop(); }
  void Stop() override { f_.Transport().SpBtnStopClick(); }
  void RestartSongFromTop() override { f_.Transport().RestartSongFromTop(); }
  std::string SampleDialogFolder() override { return f_.Folders.SampleDialogFolder(); }
  void RememberSampleFolder(const std::string& path) override { f_.Folders.RememberSampleFolder(path); }

 private:
  TFormMain& f_;
};

}  // namespace

std::unique_ptr<ITrackRowsHost> MakeTracksHost(TFormMain& form) { return std::make_unique<TTracksHost>(form); }

}  // namespace qv

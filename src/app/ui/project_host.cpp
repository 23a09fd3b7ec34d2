// The project part's host: the window's other parts, as the project commands see them.
#include <QComboBox>
#include <QSignalBlocker>
#include <QSpinBox>

#include "app/ui/form_main.h"
#include "audio/ui/track0_part.h"
#include "edit/ui/track_rows_part.h"
#include "grid/ui/cell_grid_view.h"
#include "lyrics/ui/lyrics_part.h"
#include "midi/ui/channel_part.h"
#include "midi/ui/midi_devices_part.h"
#include "project/project_writer.h"
#include "project/ui/project_part.h"
#include "record/ui/record_part.h"
#include "sequencer/ui/transport_part.h"
#include "window/ui/main_bracket.h"
#include "window/ui/widgets.h"

namespace qv {

// Answers the project commands by passing each call straight to the window part that owns the
// matter. It keeps no state but the reference to the form, so every answer is read from the
// controls at the time of the call. Where a control is set here, its signals are held back first,
// and its handler is then called by hand if the rest of the window has to follow.
class TFormProjectHost final : public IProjectHost {
 public:
  explicit TFormProjectHost(TFormMain& form) : f_(form) {}

  std::string ProjectDialogFolder() const override { return f_.Folders.ProjectDialogFolder(); }
  std::string ProjectSaveStart() const override { return f_.Folders.SaveDialogStart(); }
  void RememberProjectFolder(const std::string& file) override { f_.Folders.RememberProjectFolder(file); }
  void PressStop() override { f_.Transport().SpBtnStopClick(); }
  bool Track0Open() const override { return f_.Track0().Track0Open(); }
  void CloseTrack0File() override { f_.Track0().SpBtnCloseFile0Click(0); }
  void Track0AfterLoad(bool withFile) override { f_.Track0().Track0AfterLoad(withFile); }
  QPlainTextEdit* Memo() override { return f_.Lyrics().MemoATxt; }
  void LyricsAudioClosed() override { f_.Lyrics().LyricsAudioClosed(); }
  void ResetRecordFormat() override {
    // (The pauses between these were there for the old audio driver; ours needs none.)
    TRecordPart& rec = f_.Record();
    // Entry 1 is selected quietly and the handler called outright, so it runs once even when entry
    // 1 was already selected and no change would be signalled. The other two lists follow the same
    // pattern.
    SelectQuietly(rec.CBoxSRate(), 1);
    rec.CBoxSRateChange();
    SelectQuietly(rec.CBoxBits(), 1);
    rec.CBoxBitsChange();
    SelectQuietly(rec.CBoxBuffer(), 1);
    rec.CBoxBufferChange();
  }
  TProjDeviceLines DeviceLines() const override { return MakeProjDeviceLines(f_.PropLines, f_.LiveSettings()); }
  // The device settings are not a part of their own yet: their lists are found by their names.
  void ShowDevice(int group, int instr) override {
    // Display only: neither list's handler is run here, and SendChannelSettings is a separate
    // call.
    if (auto* box = f_.MidiDevices().CBoxGroup()) SelectQuietly(box, group);
    if (auto* box = f_.MidiDevices().CBoxMInstr()) SelectQuietly(box, instr);
  }
  void SendChannelSettings() override { f_.SendChannelSettings(); }
  int KeyboardChannel() const override {
    auto* spin = f_.Channels().SpinEditCh();
    return spin ? spin->value() : 1;
  }
  void SetKeyboardChannel(int channel) override {
    if (auto* spin = f_.Channels().SpinEditCh()) {
      // Without the block, a new value could run the handler here and again below; with it, going
      // from 3 to 5 and from 3 to 3 both give one run.
      const QSignalBlocker block(spin);
      spin->setValue(channel);
    }
    f_.Channels().SpinEditChChange();
  }
  void PitchReset() override { f_.Channels().PitchReset(); }
  void EmptyBeatCells(int track) override { f_.Tracks().SpBtnReset1Click(track); }
  bool EditWaiting() const override {
    // Both must hold: a running timer with a Tag of 3 or more does not count as waiting.
    return f_.Bracket->TimerChanging()->isActive() && f_.Bracket->State().Tag < 3;
  }
  void StopEditTimer() override { f_.Bracket->TimerChanging()->stop(); }
  void ApplyLyricsFont() override { f_.Lyrics().ApplyFont(); }
  void ShowSongOnParts() override {
    f_.Transport().ApplyTempo();
    for (int t = 1; t <= kNoteTracks; ++t) f_.Tracks().ShowTrackInstrument(t);
    for (int t = 1; t <= kTracks; ++t) f_.Tracks().ShowVolumeHint(t);
    for (int t = 5; t <= kTracks; ++t) f_.Tracks().ShowWaveName(t);
    f_.Tracks().ShowSoloMute();  // the solo and mute buttons' pictures follow their loaded state
    // The grid is repainted last, after the parts have taken over the song, and is skipped while
    // there is none.
    if (f_.CellGrid) f_.CellGrid->UpdateAll();
  }

 private:
  TFormMain& f_;
};

// The caller owns the host, which refers to the form and so must not outlive it.
std::unique_ptr<IProjectHost> MakeProjectHost(TFormMain& form) {
  return std::make_unique<TFormProjectHost>(form);
}

}  // namespace qv

// The recording controls' host: the window's other parts, as the recording sees them.
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>

#include "app/ui/form_main.h"
#include "soundserver/ui/audio_devices_part.h"
#include "audio/track0_player.h"
#include "record/ui/record_part.h"
#include "app/ui/prop_staging.h"
#include "sequencer/transport.h"
#include "sequencer/ui/transport_part.h"

namespace qv {
namespace {

// Passes each request of the recording controls on to the part of the window that owns the matter.
// It holds a bare reference, so the window must outlive it.
class TFormRecordPartHost final : public IRecordPartHost {
 public:
  explicit TFormRecordPartHost(TFormMain& form) : f_(form) {}

  // The transport makes the record buttons for their place.
  QToolButton* RecButton() override { return f_.Transport().SpBtnRec(); }
  QToolButton* CloseRecButton() override { return f_.Transport().SpBtnCloseRec(); }
  void ShowRecLed(bool lit) override { f_.Transport().ShowLed("ILLedRec", lit, "red"); }
  void ShowLyricRunBusy() override { f_.Transport().ShowTransport(TTransportShow::Playing); }
  bool ClockRunning() const override { return f_.TimerMain->isActive(); }
  bool PlayDown() const override { return f_.Transport().PlayDown(); }
  bool StopDown() const override { return f_.Transport().StopDown(); }
  void PressStop() override {
    if (f_.StopDepth == 0) f_.Transport().SpBtnStopClick();  // a Stop under way completes it itself
  }
  std::string StatusText() const override { return f_.StatusLine()->text().toStdString(); }
  void StopStartupStages() override { f_.TimerMess->stop(); }
  bool PropApplyRunning() const override { return f_.PropApply().Running(); }

  bool DeviceListsPending() const override { return f_.AudioDevices().AwaitingSoundServer(); }
  bool SoundServerGone() const override { return f_.AudioDevices().SoundServerGone(); }
  bool SoundHeld() const override { return f_.AudioDevices().SoundHeld(); }
  // The function may be unset, which counts as not away. Asking has an effect: the one
  // TSoundServerLink installs notes the time, and can answer true to a first question but false to
  // another a second later, unless the server is silent.
  bool AudioServerAway() const override { return f_.Devices.AudioServerAway && f_.Devices.AudioServerAway(); }

  std::string RecordDialogStart() const override { return f_.Folders.RecordDialogStart(); }
  void RememberRecordFolder(const std::string& file) override { f_.Folders.RememberRecordFolder(file); }
  std::string DefaultRecordFolder() const override { return f_.Folders.DefaultRecordFolder(); }

  // Without a player there is no open file, so the null test comes first.
  bool AudioFileOpen() const override { return f_.Track0Player && f_.Track0Player->IsOpen(); }
  void CloseAudioFileAndOpenChosen() override {
    f_.Track0().PressCloseFile();
  }
  void AllNotesOffEveryChannel() override {
    auto* spin = f_.Channels().SpinEditCh();
    const int keep = spin->value();
    for (int ch = 1; ch <= kChannels; ++ch) {
      // AllNotesOff takes no argument, so the channel is handed over in App.FChannel. Writing it
      // directly keeps the spin box from stepping through the channels.
      f_.App.FChannel = ch;
      f_.Channels().AllNotesOff();
    }
    spin->setValue(keep);
    // setValue emits nothing when the box already shows the kept channel, so the handler is called
    // outright. Without it the loop's last channel, kChannels, could stay current behind a box
    // showing another.
    f_.Channels().SpinEditChChange();
  }
  void AskSaveProj() override { f_.Project().AskSaveProj(); }
  void CloseProj() override { f_.Project().CloseProj(); }
  void ImportTr() override { f_.Project().ImportTr(); }

 private:
  TFormMain& f_;
};

}  // namespace

// The caller owns the host and must drop it before the form ends.
std::unique_ptr<IRecordPartHost> MakeRecordHost(TFormMain& form) {
  return std::make_unique<TFormRecordPartHost>(form);
}

}  // namespace qv

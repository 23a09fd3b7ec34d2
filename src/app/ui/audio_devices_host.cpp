// What the audio devices are given of the window: the services' device lists, the record
// part's list, the transport and the start-up's end for a machine without a play device.
#include <QComboBox>
#include <QTimer>

#include "app/startup.h"
#include "app/ui/form_main.h"
#include "app/ui/form_prop.h"
#include "record/ui/record_part.h"
#include "sequencer/ui/transport_part.h"
#include "soundserver/ui/audio_devices_part.h"

namespace qv {
namespace {

class TAudioDevicesHost final : public IAudioDevicesHost {
 public:
  explicit TAudioDevicesHost(TFormMain& form) : f_(form) {}
  TDeviceListing ListedAudio(bool output) const override {
    const TFormServices& s = f_.Services();
    if (s.AudioDeviceList) return s.AudioDeviceList(output);
    const auto& names = output ? s.AudioOutputs : s.AudioInputs;
    return ListingOfNames(names ? names() : std::vector<std::string>{});
  }
  bool ListsAudio(bool output) const override {
    const TFormServices& s = f_.Services();
    return (output ? s.AudioOutputs : s.AudioInputs) || s.AudioDeviceList;
  }
  bool ListingAnswered() const override {
    return !f_.Services().AudioListingAnswered || f_.Services().AudioListingAnswered();
  }
  std::vector<std::string> AudioOutputNames() const override {
    return f_.Services().AudioOutputs ? f_.Services().AudioOutputs() : std::vector<std::string>{};
  }
  QComboBox* RecordList() override { return f_.Record().CBoxRec(); }
  void RecordListChanged() override { f_.Record().CBoxRecChange(); }
  std::string RecordDevice() const override { return f_.Record().Rec.Device; }
  bool SongRuns() const override { return f_.TimerMain->isActive() && !f_.App.AddProgress; }
  void PauseSong(bool keepSounding) override { f_.Transport().PauseByProgram(keepSounding); }
  void PlaySong() override { f_.Transport().SpBtnPlayClick(); }
  void ReopenHeldTake(std::function<void()> then) override { f_.Record().ReopenHeldTake(std::move(then)); }
  void EndForNoDevice() override {
    // The properties file is kept: the user's settings survive a missing sound device.
    f_.TimerMess->stop();
    f_.Dialogs().ShowMessage(kNoAudioDeviceMessage);
    f_.KillTask();
  }
  bool PropertiesShown() const override { return f_.FormProp && f_.FormProp->isVisible(); }

 private:
  TFormMain& f_;
};

}  // namespace

std::unique_ptr<IAudioDevicesHost> MakeAudioDevicesHost(TFormMain& form) {
  return std::make_unique<TAudioDevicesHost>(form);
}

}  // namespace qv

// The effect's commands over the window: Stop, the Properties apply, the dialog folders and
// track 0's insert in the audio graph.
#include "app/ui/effect_host.h"

#include "app/ui/form_main.h"
#include "app/ui/prop_staging.h"
#include "soundserver/ui/audio_devices_part.h"
#include "audio/io/audio_engine.h"
#include "effects/ui/effect_part.h"

namespace qv {

// Named in TFormMain as its friend, so not in an unnamed namespace.
class TFormEffectHost final : public IEffectPartHost {
 public:
  explicit TFormEffectHost(TFormMain& form) : f_(form) {}
  void OpenPendingStream() override { f_.AudioDevices().OpenPendingStream(); }
  void PressStop() override { f_.Transport().SpBtnStopClick(); }
  void PropertiesOK() override { f_.PropApply().PropertiesOK(); }
  std::string EffectDialogFolder() override { return f_.Folders.EffectDialogFolder(); }
  void RememberEffectFolder(const std::string& file) override { f_.Folders.RememberEffectFolder(file); }
  void SetInsert(EInsertMode mode, std::shared_ptr<IEffectHost> host) override {
    f_.AudioGraph().SetInsert(mode, std::move(host));
  }
  void SetLatencyCompensation(unsigned frames) override { f_.AudioGraph().SetLatencyCompensation(frames); }
  void GraphFormat(double& rate, unsigned& frames) override {
    rate = f_.AudioGraph().SampleRate();
    frames = f_.AudioGraph().BufferFrames();
  }
  void StreamFormat(double& rate, unsigned& frames) override {
    rate = f_.AudioGraph().Track0().SampleRate();
    frames = f_.AudioGraph().Track0().MaxFrames();
  }

 private:
  TFormMain& f_;
};

std::unique_ptr<IEffectPartHost> MakeEffectHost(TFormMain& form) { return std::make_unique<TFormEffectHost>(form); }

}  // namespace qv

// The exports over the window: track 0's player and sync, the MIDI output, the graph's rate
// and the effect window's running effect.
#include <QSlider>

#include "app/ui/export_host.h"
#include "app/ui/form_main.h"
#include "effects/ui/effect_part.h"
#include "audio/io/audio_engine.h"
#include "effects/io/fx_proxy.h"
#include "effects/ui/form_vst_eff.h"
#include "export/ui/export_part.h"
#include "midi/io/midi_devices.h"

namespace qv {
namespace {

// Holds only a reference to the form and asks it anew on each call, so answers follow the window's
// current state; the form must outlive this host.
class TFormExportHost final : public IExportHost {
 public:
  explicit TFormExportHost(TFormMain& form) : f_(form) {}
  const ITrack0Player* Track0Player() const override { return f_.Track0Player; }
  bool Track0Open() const override { return f_.Track0().Track0Open(); }
  int AudioSync() const override { return f_.Track0().AudioSync(); }
  // False both with no MIDI output and when the output is the embedded synth.
  bool ExternalMidiOut() const override { return f_.FMidiOut && f_.FMidiOut->GetName() != kEmbeddedSynthName; }
  double GraphSampleRate() const override { return f_.AudioGraph().SampleRate(); }
  std::optional<TExportEffect> RunningEffect() const override {
    const TFormVstEff* fx = f_.FormVstEff;
    // The null tests must come before Failed(), which is called through the pointer. A failed
    // effect counts as none, so its state is not requested.
    if (!fx || !fx->EffectActive() || !fx->Effect() || fx->Effect()->Failed()) return std::nullopt;
    TExportEffect effect;
    effect.File = fx->FileName;
    effect.Kind = fx->ActiveKind();
    // The state is taken at the time of this call; later changes to the effect need another call.
    effect.State = fx->Effect()->GetState();
    return effect;
  }

 private:
  TFormMain& f_;
};

}  // namespace

std::unique_ptr<IExportHost> MakeExportHost(TFormMain& form) { return std::make_unique<TFormExportHost>(form); }

}  // namespace qv

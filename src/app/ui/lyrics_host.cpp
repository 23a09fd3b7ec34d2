// What the lyrics part is given of the rest of the window: track 0's player and controls, the
// transport, the audio panel, the effect window and the menu.
#include <QAction>
#include <QFrame>
#include <QSlider>
#include <QToolButton>

#include "app/ui/form_main.h"
#include "effects/ui/effect_part.h"
#include "audio/track0_player.h"
#include "effects/ui/form_vst_eff.h"
#include "lyrics/ui/lyrics_part.h"
#include "audio/ui/track0_part.h"

namespace qv {
namespace {

class TFormLyricsHost final : public ILyricsHost {
 public:
  explicit TFormLyricsHost(TFormMain& form) : f_(form) {}
  bool AudioOpen() const override { return f_.Track0Player && f_.Track0Player->IsOpen(); }
  bool AudioLengthKnown() const override { return f_.Track0Player && f_.Track0Player->LengthKnown(); }
  std::int64_t AudioPosition() const override { return f_.Track0Player ? f_.Track0Player->PositionFrames() : 0; }
  std::int64_t AudioLength() const override { return f_.Track0Player ? f_.Track0Player->LengthFrames() : 0; }
  std::string AudioFileName() const override { return f_.Track0Player ? f_.Track0Player->FileName() : std::string(); }
  int AudioSync() const override { return f_.Track0().AudioSync(); }
  void ResetAudioSync() override { f_.Track0().ResetAudioSync(); }
  bool AudioPanelVisible() const override { return f_.Controls().PanelMainP->isVisible(); }
  void ShowAudioPanel() override {
    if (!f_.Controls().PanelMainP->isVisibleTo(&f_)) f_.SpBtnAudioShowClick();
  }
  std::vector<QWidget*> AudioFileButtons() override { return f_.Track0().FileButtons(); }
  void Play() override { f_.Transport().SpBtnPlayClick(); }
  void Stop() override { f_.Transport().SpBtnStopClick(); }
  bool StopDown() const override { return f_.Transport().StopDown(); }
  bool ClockRunning() const override { return f_.TimerMain->isActive(); }
  void ShowRepeat(int count) override { f_.Transport().ShowRepeat(count); }
  bool EffectWindowShown() const override { return f_.FormVstEff->isVisible(); }
  void CloseEffectWindow() override {
    f_.FormVstEff->CloseEffect();
    f_.FormVstEff->hide();
  }
  void ReopenEffect() override { f_.FormVstEff->ReopenEffect(); }
  void SaveUndoText() override { f_.Project().SaveUndoText(); }
  // The lyrics part asks for its items by name (tests give it menus of their own).
  QAction* MenuItem(const char* name) override { return f_.findChild<QAction*>(QString::fromLatin1(name)); }

 private:
  TFormMain& f_;
};

}  // namespace

std::unique_ptr<ILyricsHost> MakeLyricsHost(TFormMain& form) { return std::make_unique<TFormLyricsHost>(form); }

}  // namespace qv

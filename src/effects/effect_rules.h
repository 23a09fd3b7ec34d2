#pragma once
// The effect window's rules that need no window: which host a file goes to, the caption of a
// loaded effect, and the sizes that fit an editor.
#include <string>

#include "effects/effect_messages.h"

namespace qv {

inline constexpr const char* kVstCaption = "VST plugin";
inline constexpr const char* kEffectFilter = "VST Plugin (*.so *.vst3)";

// A ".vst3" extension in any case; everything else is a VST 2 file.
bool IsVst3File(const std::string& path);

// A file chosen inside a ".vst3" bundle (its Contents/x86_64-linux/*.so) stands for the bundle.
std::string EffectBundleOf(const std::string& path);

// "VST3_n name" or "VST2_n name": the member's number and the file's name without folders.
std::string EffectCaption(bool vst3, int number, const std::string& path);
// "LV2_n name": an LV2 effect is shown by the name it gives itself.
std::string Lv2EffectCaption(int number, const std::string& name);

struct TEffectFit {
  int PanelWidth, PanelHeight;    // the editor's panel
  int WindowWidth, WindowHeight;  // the window's outer size
};

// The editor of width x height (0: unknown, the design size): VST 2 editors get a panel 16
// larger in each direction, VST 3 panels take the editor's size; the window is 32 wider and
// 55 higher than the editor either way.
TEffectFit FitEffect(bool vst3, int width, int height);

}  // namespace qv

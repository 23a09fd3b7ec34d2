/*
 * Checks the rules that turn an effect's path and its editor's size into a kind, a bundle path, a
 * caption and a window fit. Each test compares literal inputs with exact results; no plug-in is
 * loaded and the tests share no state.
 */
#include "effects/effect_rules.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(EffectRules, KindFollowsTheExtensionInAnyCase) {
  // Only the last extension counts, so x.vst3.so is not VST 3, while a bundle folder's trailing
  // slash is ignored.
  const struct {
    const char* path;
    bool vst3;
  } cases[] = {{"/usr/lib/vst3/ZamEQ2.vst3", true},
               {"a.VST3", true},
               {"a.Vst3", true},
               {"/p/b.vst3/", true},
               {"x.so", false},
               {"x.dll", false},
               {"noext", false},
               {"x.vst3.so", false}};
  for (const auto& c : cases) EXPECT_EQ(IsVst3File(c.path), c.vst3) << c.path;
}

TEST(EffectRules, BinaryInsideABundleStandsForTheBundle) {
  // The cut comes after ZamEQ2.vst3, not at the parent folder vst3, which has no dot.
  EXPECT_EQ(EffectBundleOf("/usr/lib/vst3/ZamEQ2.vst3/Contents/x86_64-linux/ZamEQ2.so"),
            "/usr/lib/vst3/ZamEQ2.vst3");
  EXPECT_EQ(EffectBundleOf("/usr/lib/vst/ZamEQ2-vst.so"), "/usr/lib/vst/ZamEQ2-vst.so");
  EXPECT_EQ(EffectBundleOf("/usr/lib/vst3/ZamEQ2.vst3"), "/usr/lib/vst3/ZamEQ2.vst3");
}

TEST(EffectRules, CaptionNamesKindNumberAndFile) {
  EXPECT_EQ(EffectCaption(true, 1, "/usr/lib/vst3/ZamEQ2.vst3"), "VST3_1 ZamEQ2.vst3");
  // The trailing slash must go first, or the file part would be empty.
  EXPECT_EQ(EffectCaption(true, 4, "/usr/lib/vst3/ZamEQ2.vst3/"), "VST3_4 ZamEQ2.vst3");
  EXPECT_EQ(EffectCaption(false, 31, "/usr/lib/vst/ZamComp-vst.so"), "VST2_31 ZamComp-vst.so");
}

TEST(EffectRules, WindowFitsTheEditor) {
  const struct {
    bool vst3;
    int w, h;
    // Panel, then window: a 400x300 VST2 editor gets a panel 16 larger each way, a VST 3 one gets
    // exactly 400x300, yet both windows are 432x355.
    TEffectFit fit;
  } cases[] = {
      {false, 0, 0, {784, 461, 800, 500}},  // no size reported: the design size
      {false, 400, 300, {416, 316, 432, 355}},
      {true, 0, 0, {784, 461, 800, 500}},
      {true, 400, 300, {400, 300, 432, 355}},
  };
  for (const auto& c : cases) {
    const TEffectFit f = FitEffect(c.vst3, c.w, c.h);
    EXPECT_EQ(f.PanelWidth, c.fit.PanelWidth) << c.vst3 << " " << c.w;
    EXPECT_EQ(f.PanelHeight, c.fit.PanelHeight) << c.vst3 << " " << c.w;
    EXPECT_EQ(f.WindowWidth, c.fit.WindowWidth) << c.vst3 << " " << c.w;
    EXPECT_EQ(f.WindowHeight, c.fit.WindowHeight) << c.vst3 << " " << c.w;
  }
}

}  // namespace
}  // namespace qv

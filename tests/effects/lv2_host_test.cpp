// The LV2 host on the system's plug-ins: loaded in the helper, its ports, parameters and state.
#include <gtest/gtest.h>

#include <cmath>

#include "fxhost/io/fx_plugin.h"
#include "effects/io/fx_proxy.h"
#include "effects/io/lv2_world.h"
#include "fx_test_support.h"

namespace qv {
namespace {

using test::RunBlocks;
using test::Sine;

constexpr const char* kAmp = "http://plugin.org.uk/swh-plugins/amp";             // mono: two instances
constexpr const char* kOverdrive = "http://drobilla.net/plugins/mda/Overdrive";  // stereo
constexpr unsigned kBlock = 256;

const std::vector<TLv2EffectInfo>& Effects() {
  // The static is filled on the first call and kept for the rest of the process, so the bundles
  // are scanned once however many cases ask, and a change to LV2_PATH after that is not seen here.
  static const std::vector<TLv2EffectInfo> effects = ListLv2Effects();  // lilv reads every bundle
  return effects;
}

bool Installed(const char* uri) {
  for (const TLv2EffectInfo& e : Effects())
    if (e.Uri == uri) return true;
  return false;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave only the helper and the case would run on.
#define SKIP_UNLESS_INSTALLED(uri) \
  if (!Installed(uri)) GTEST_SKIP() << uri << " is not installed (swh-lv2, mda-lv2)"

TEST(Lv2Host, AMonoPluginRunsOnBothChannelsWithItsPortsInTheirRange) {
  SKIP_UNLESS_INSTALLED(kAmp);
  TFxError error;
  auto p = LoadLv2Plugin(kAmp, error);
  ASSERT_TRUE(p) << FxErrorText(error);
  EXPECT_FALSE(p->HasEditor());
  EXPECT_TRUE(p->HasAudioOutput());
  EXPECT_FALSE(p->IsInstrument());
  ASSERT_EQ(p->NumParams(), 1);
  EXPECT_EQ(p->ParamIndex("gain"), 0);
  EXPECT_EQ(p->ParamIndex("nothing"), -1);
  EXPECT_EQ(p->GetParam(0), 0.0) << "its default";
  p->SetParam(0, 1000);  // beyond the port's maximum: held at it
  EXPECT_LT(p->GetParam(0), 1000);
  // The parameter is in decibels: 20 * log10(2) is about 6.02 dB, which doubles the amplitude,
  // hence the factor 2 checked below.
  p->SetParam(0, 20 * std::log10(2.0));
  ASSERT_TRUE(p->Prepare(44100, kBlock));
  std::vector<float> l(kBlock), r(kBlock), ol(kBlock), orr(kBlock);
  // The channels differ in level, sign and frequency, so swapped channels, or one copied over the
  // other, would fail the comparison.
  for (unsigned i = 0; i < kBlock; ++i) {
    l[i] = 0.25f * std::sin(i * 0.1f);
    r[i] = -0.125f * std::cos(i * 0.03f);
  }
  const float* in[2] = {l.data(), r.data()};
  float* out[2] = {ol.data(), orr.data()};
  p->Process(in, out, kBlock);
  for (unsigned i = 0; i < kBlock; ++i) {
    ASSERT_NEAR(ol[i], 2 * l[i], 1e-5) << i;
    ASSERT_NEAR(orr[i], 2 * r[i], 1e-5) << i;
  }
}

TEST(Lv2Host, StateCarriesThePortsBySymbolIntoANewInstance) {
  SKIP_UNLESS_INSTALLED(kOverdrive);
  TFxError error;
  auto p = LoadLv2Plugin(kOverdrive, error);
  ASSERT_TRUE(p) << FxErrorText(error);
  const int drive = p->ParamIndex("drive"), output = p->ParamIndex("output");
  ASSERT_GE(drive, 0);
  ASSERT_GE(output, 0);
  p->SetParam(drive, 0.75);
  p->SetParam(output, 0.25);
  const std::string state = p->GetState();
  EXPECT_NE(state.find("drive"), std::string::npos) << state;
  // The second instance is never given these values by SetParam, so they can reach it only through
  // the state; 0.75 and 0.25 differ, so exchanged ports would show.
  auto again = LoadLv2Plugin(kOverdrive, error);
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->SetState(state));
  EXPECT_FLOAT_EQ(again->GetParam(drive), 0.75f);
  EXPECT_FLOAT_EQ(again->GetParam(output), 0.25f);
  EXPECT_FALSE(again->SetState("garbage"));
}

TEST(Lv2Host, ThroughTheHelperAsTheOtherKinds) {
  SKIP_UNLESS_INSTALLED(kAmp);
  TFxError error;
  auto p = TFxProxy::Start(kAmp, EFxKind::Lv2, error, QV_FXHOST);
  ASSERT_TRUE(p) << FxErrorText(error);
  EXPECT_EQ(p->Info().NumParams, 1);
  // The proxy's index is an optional; -2 stands for an empty one, so a missing parameter cannot
  // pass for index 0.
  EXPECT_EQ(p->ParamIndex("gain").value_or(-2), 0);
  ASSERT_TRUE(p->SetParam(0, 20 * std::log10(0.5)));
  ASSERT_TRUE(p->Prepare(44100, kBlock));
  p->SetWaitForResults(true);
  const auto in = Sine(kBlock * 20);
  const auto out = RunBlocks(*p, in, kBlock);
  const unsigned delay = p->Latency();
  // Output frame i answers input frame i - delay. Starting at delay leaves out the frames before
  // the first result and keeps the unsigned subtraction from wrapping.
  for (size_t i = delay; i < in.size(); ++i) ASSERT_NEAR(out.L[i], 0.5f * in.L[i - delay], 1e-5) << i;
  EXPECT_FALSE(p->Failed());
}

TEST(Lv2Host, ListsEffectsOnlyWithTheirNames) {
  SKIP_UNLESS_INSTALLED(kAmp);
  bool amp = false;
  for (const TLv2EffectInfo& e : Effects()) {
    // Holds as well where the mda plug-ins are absent, since the case requires only kAmp.
    EXPECT_NE(e.Uri, "http://drobilla.net/plugins/mda/Piano") << "an instrument";
    if (e.Uri == kAmp) {
      amp = true;
      EXPECT_FALSE(e.Name.empty());
      EXPECT_EQ(e.Class, "Amplifier Plugin");
    }
  }
  EXPECT_TRUE(amp);
}

}  // namespace
}  // namespace qv

// Our own misbehaving LV2 bundles through the helper: each fault removes the effect with the
// messages the VST hosts' faults give, and what cannot be loaded is refused with its words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "effects/io/fx_proxy.h"
#include "effects/io/lv2_world.h"
#include "fx_test_support.h"

namespace qv {
namespace {

using test::RunBlocks;
using test::Sine;

constexpr unsigned kBlock = 512;
constexpr unsigned kDelay = TFxProxy::kPipelineBlocks * kBlock;

std::string Uri(const std::string& name) { return "urn:quintavel:test:" + name; }
std::string Bundle(const std::string& name) { return std::string(QV_LV2_TEST_DIR) + "/" + name + ".lv2"; }

// LV2_PATH is the tests' own bundles while a case runs, and as it was afterwards.
class Lv2Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* was = std::getenv("LV2_PATH")) saved_ = was;
    setenv("LV2_PATH", QV_LV2_TEST_DIR, 1);
  }
  void TearDown() override {
    if (saved_)
      setenv("LV2_PATH", saved_->c_str(), 1);
    else
      unsetenv("LV2_PATH");
  }
  static std::unique_ptr<TFxProxy> Load(const std::string& plugin, TFxError& error) {
    return TFxProxy::Start(plugin, EFxKind::Lv2, error, QV_FXHOST);
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(Lv2Faults, WhatCannotBeLoadedIsRefusedWithItsWords) {
  const struct Case {
    std::string plugin;
    TFxError error;
  } cases[] = {
      {Uri("none"), {EFxError::Lv2NotInstalled, Uri("none")}},
      {Uri("no_binary"), {EFxError::Lv2NoBinary, Bundle("no_binary") + "/missing.so"}},
      {Bundle("no_binary"), {EFxError::Lv2NoBinary, Bundle("no_binary") + "/missing.so"}},
      {Uri("needs_feature"),
       {EFxError::Lv2MissingFeature, Uri("needs_feature"), "urn:quintavel:test:no-such-feature"}},
      {Bundle("pair") + "#" + Uri("gain"), {EFxError::Lv2NotInstalled, Bundle("pair") + "#" + Uri("gain")}},
      {Uri("needs_paths"),
       {EFxError::Lv2MissingFeature, Uri("needs_paths"), "http://lv2plug.in/ns/ext/state#makePath"}},
  };
  for (const Case& c : cases) {
    TFxError error;
    EXPECT_FALSE(Load(c.plugin, error)) << c.plugin;
    EXPECT_EQ(error, c.error) << c.plugin << ": " << FxErrorText(error);
  }
  TFxError error;
  auto good = Load(Bundle("gain"), error);  // and a bundle folder loads as its URI does
  ASSERT_TRUE(good) << FxErrorText(error);
  EXPECT_EQ(good->Info().Name, "Test gain");
  unsetenv("LV2_PATH");  // one effect of a bundle, installed or not
  auto second = Load(Bundle("pair") + "#" + Uri("pair_second"), error);
  ASSERT_TRUE(second) << FxErrorText(error);
  EXPECT_EQ(second->Info().Name, "Test pair_second");
  EXPECT_TRUE(FxKindOf(Bundle("pair") + "#" + Uri("pair_second")) == EFxKind::Lv2);
}

TEST_F(Lv2Faults, TheListedEffectsAreTheUsableOnesOfTheFolder) {
  std::vector<std::string> uris;
  for (const TLv2EffectInfo& e : ListLv2Effects()) uris.push_back(e.Uri);
  for (const char* name : {"gain", "crash", "hang", "nan", "worker", "latency", "time", "state"})
    EXPECT_NE(std::find(uris.begin(), uris.end(), Uri(name)), uris.end()) << name;
  for (const char* name : {"no_binary", "needs_feature", "needs_paths"})  // they could not run
    EXPECT_EQ(std::find(uris.begin(), uris.end(), Uri(name)), uris.end()) << name;
}

// A crash in the 100th block: track 0 plays on dry, as late as the wet signal, and the effect
// is removed; a NaN from then on: those blocks go out dry and the effect is removed.
TEST_F(Lv2Faults, ACrashOrNoNumbersInARunRemoveTheEffectAndTrackZeroPlaysOn) {
  for (const char* name : {"crash", "nan"}) {
    TFxError error;
    auto p = Load(Uri(name), error);
    ASSERT_TRUE(p) << name << ": " << FxErrorText(error);
    ASSERT_TRUE(p->Prepare(44100, kBlock));
    p->SetWaitForResults(true);
    const auto in = Sine(kBlock * 130);
    const auto out = RunBlocks(*p, in, kBlock);
    EXPECT_TRUE(p->Failed()) << name;
    for (size_t i = kDelay; i < in.size(); ++i) {
      ASSERT_TRUE(std::isfinite(out.L[i])) << name << " frame " << i;
      const float x = in.L[i - kDelay];
      ASSERT_FLOAT_EQ(out.L[i], i < 99 * kBlock + kDelay ? 0.5f * x : x) << name << " frame " << i;
    }
  }
  TFxError error;
  auto next = Load(Uri("gain"), error);  // and the next loads as before
  ASSERT_TRUE(next) << FxErrorText(error);
  EXPECT_TRUE(next->Prepare(44100, kBlock));
}

// A plug-in that never comes back from being made is taken for hung, as a VST one is.
TEST_F(Lv2Faults, AHangWhileItIsMadeIsTheHelpersSilence) {
  TFxError error;
  auto p = TFxProxy::Spawn(Uri("hang"), EFxKind::Lv2, error, QV_FXHOST);
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->AwaitLoaded(error));
  EXPECT_EQ(error.Code, EFxError::HelperSilent);
  EXPECT_TRUE(p->Failed());
}

// The worker's work runs on a thread of the helper and its answer reaches the next runs; the
// latency port's value is the plug-in's latency, and the proxy lines the dry blocks up with it.
TEST_F(Lv2Faults, TheWorkerAnswersAndTheLatencyPortIsRead) {
  TFxError error;
  auto worker = Load(Uri("worker"), error);
  ASSERT_TRUE(worker) << FxErrorText(error);
  ASSERT_TRUE(worker->Prepare(44100, kBlock));
  worker->SetWaitForResults(true);
  const auto in = Sine(kBlock * 40);
  const auto out = RunBlocks(*worker, in, kBlock);
  ASSERT_FALSE(worker->Failed());
  const size_t last = in.size() - 1;
  EXPECT_FLOAT_EQ(out.L[last], 0.5f * in.L[last - kDelay]) << "the worker never answered";

  auto latency = Load(Uri("latency"), error);
  ASSERT_TRUE(latency) << FxErrorText(error);
  ASSERT_TRUE(latency->Prepare(44100, kBlock));
  EXPECT_EQ(latency->Latency(), kDelay + 64);
  EXPECT_EQ(worker->Latency(), kDelay) << "a latency port that reports 0";
}

}  // namespace
}  // namespace qv

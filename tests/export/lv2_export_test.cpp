// An LV2 effect on track 0 in --export-audio, sample for sample against lilv's own host
// (lv2apply) on the same input: a linear and non-linear plug-in, mono ones as two instances.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "../audio/audio_fixtures.h"
#include "../sequencer/seq_fakes.h"
#include "effects/io/lv2_world.h"
#include "project/project_writer.h"
#include "quintavel_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr int kFrames = kRate / 2;  // well inside the song's one box
// The effect comes in as it does in Play, crossfaded with the dry signal over about 10 ms that
// end in the file's first 200 frames; from there on the file is the effect's alone.
constexpr int kFadeFrames = 512;
// The export writes 16-bit WAV: its rounding, and a last bit of the float's.
constexpr float kPrecision = 1.5f / 32768;

bool HaveLv2apply() { return std::system("command -v lv2apply >/dev/null 2>&1") == 0; }

bool Installed(const std::string& uri) {
  static const std::vector<qv::TLv2EffectInfo> effects = qv::ListLv2Effects();
  for (const qv::TLv2EffectInfo& e : effects)
    if (e.Uri == uri) return true;
  return false;
}

// Noise and a tone, each channel its own, well below full scale after any of the cases' gains.
std::vector<float> NoiseAndTone(int channels) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
  std::vector<float> v(static_cast<std::size_t>(kFrames) * channels);
  for (int i = 0; i < kFrames; ++i)
    for (int c = 0; c < channels; ++c)
      v[i * channels + c] =
          0.3f * static_cast<float>(std::sin(2 * M_PI * (440 + 220 * c) * i / kRate)) + noise(random);
  return v;
}

std::vector<float> Channel(const std::vector<float>& stereo, int c) {
  std::vector<float> v(stereo.size() / 2);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = stereo[2 * i + c];
  return v;
}

struct TExactFixture {
  qvtest::TempDir dir;
  std::vector<float> in = NoiseAndTone(2);
  TExactFixture() {
    qv::TProject song = qvtest::QuietSong();  // nothing of its own sounds
    song.RepeatCount = 1;
    song.StopDelay = 0;
    song.Track0.VolumePos = 0;  // track 0 at full volume: the file as it is
    qvtest::SetSlots(song, {"1"});
    EXPECT_TRUE(qv::SaveProjectFile(dir / "empty.qvy", song, qv::TProjDeviceLines(), {false, {}}).Ok);
    EXPECT_TRUE(qvtest::WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 2, in));
    for (int c = 0; c < 2; ++c)
      EXPECT_TRUE(qvtest::WriteSound(dir / ("in" + std::to_string(c) + ".wav"),
                                     SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, Channel(in, c)));
  }

  // lv2apply's output, stereo; a mono plug-in on each channel's own file.
  std::vector<float> Reference(const std::string& uri, const std::string& symbol, const std::string& value,
                               bool mono) {
    std::vector<std::vector<float>> channels;
    for (const std::string& part : mono ? std::vector<std::string>{"0", "1"} : std::vector<std::string>{""}) {
      const fs::path out = dir / ("ref" + part + ".wav");
      const std::string cmd = "lv2apply -i '" + (dir / ("in" + part + ".wav")).string() + "' -o '" +
                              out.string() + "' -c " + symbol + " " + value + " " + uri + " >/dev/null 2>&1";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
      SF_INFO info{};
      std::vector<float> back;
      EXPECT_TRUE(qvtest::ReadSound(out, info, back)) << out;
      if (mono) {
        channels.push_back(back);
      } else {
        channels = {Channel(back, 0), Channel(back, 1)};
      }
    }
    std::vector<float> stereo(2 * channels[0].size());
    for (std::size_t i = 0; i < channels[0].size(); ++i)
      for (int c = 0; c < 2; ++c) stereo[2 * i + c] = channels[c][i];
    return stereo;
  }

  std::vector<float> Export(const std::string& effectArgs) {
    const qvtest::TRun run =
        qvtest::Quintavel(dir, "--export-audio out.wav empty.qvy --audio-file in.wav " + effectArgs);
    EXPECT_EQ(run.status, 0) << run.output;
    SF_INFO info{};
    std::vector<float> back;
    EXPECT_TRUE(qvtest::ReadSound(dir / "out.wav", info, back));
    fs::remove(dir / "out.wav");
    return back;
  }
};

void ExpectSame(const std::vector<float>& out, const std::vector<float>& ref, const std::string& name) {
  ASSERT_GE(out.size(), 2u * kFrames) << name;
  ASSERT_GE(ref.size(), 2u * kFrames) << name;
  for (std::size_t i = 2u * kFadeFrames; i < 2u * kFrames; ++i)
    ASSERT_NEAR(out[i], ref[i], kPrecision) << name << ": frame " << i / 2 << " channel " << i % 2;
}

TEST(Lv2Export, TrackZeroThroughAnLv2EffectIsWhatLv2applyMakesOfIt) {
  if (!HaveLv2apply()) GTEST_SKIP() << "lv2apply (lilv-utils) is not installed";
  const struct Case {
    const char* uri;
    const char* symbol;
    const char* value;
    bool mono;  // one in and one out: an instance for each channel
  } cases[] = {
      {"http://plugin.org.uk/swh-plugins/amp", "gain", "-6", true},          // linear
      {"http://plugin.org.uk/swh-plugins/foverdrive", "drive", "3", true},   // non-linear
      {"http://drobilla.net/plugins/mda/Overdrive", "drive", "0.6", false},  // non-linear, stereo
  };
  TExactFixture f;
  // The road without an effect first: the file as it went in, so what follows is the effect's.
  ExpectSame(f.Export(""), f.in, "no effect");
  int ran = 0;
  for (const Case& c : cases) {
    if (!Installed(c.uri)) continue;
    ++ran;
    const std::vector<float> out =
        f.Export(std::string("--effect ") + c.uri + " --effect-param " + c.symbol + "=" + c.value);
    ExpectSame(out, f.Reference(c.uri, c.symbol, c.value, c.mono), c.uri);
  }
  if (ran == 0) GTEST_SKIP() << "none of the plug-ins is installed (swh-lv2, mda-lv2)";
}

// What cannot be the effect is told by its name, with exit status 1; a malformed parameter is a
// wrong command line (2). Our own bundles, on LV2_PATH.
TEST(Lv2Export, AnEffectThatCannotBeLoadedIsNamedAndNothingIsWritten) {
  const std::string lv2Path = std::string("LV2_PATH='") + QV_LV2_TEST_DIR + "'";
  const std::string bundles = QV_LV2_TEST_DIR;
  const std::string vst = std::string(QV_FX_PLUGIN_DIR) + "/fx_gain.so";
  const struct Case {
    std::string effect;
    int status;
    std::string message;
  } cases[] = {
      {"--effect urn:quintavel:test:none", 1, "urn:quintavel:test:none: no such LV2 plug-in is installed"},
      {"--effect urn:quintavel:test:no_binary", 1,
       bundles + "/no_binary.lv2/missing.so: the LV2 plug-in's binary is missing"},
      {"--effect '" + bundles + "/no_binary.lv2'", 1, "missing.so: the LV2 plug-in's binary is missing"},
      {"--effect urn:quintavel:test:needs_feature", 1,
       "requires the LV2 feature urn:quintavel:test:no-such-feature"},
      {"--effect '" + bundles + "/none.so'", 1, "none.so"},
      {"--effect urn:quintavel:test:gain --effect-param volume=1", 1,
       "The effect plug-in \"urn:quintavel:test:gain\" has no parameter \"volume\"."},
      {"--effect '" + vst + "' --effect-param 7=1", 1, "has no parameter \"7\""},
      {"--effect urn:quintavel:test:gain --effect-param gain", 2,
       "--effect-param takes NAME=VALUE, not \"gain\""},
      {"--effect urn:quintavel:test:gain --effect-param gain=loud", 2, "not \"gain=loud\""},
      {"--effect urn:quintavel:test:gain --effect-param =1", 2, "not \"=1\""},
      {"--effect-param gain=1", 2, "--effect-param needs --effect"},
  };
  TExactFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    const qvtest::TRun run =
        qvtest::Quintavel(f.dir, "--export-audio out.wav empty.qvy --audio-file in.wav " + c.effect, lv2Path);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(f.dir / "out.wav"));
  }
  // The good ones, by URI, by bundle folder and a VST parameter by its index.
  for (const std::string& effect : {std::string("--effect urn:quintavel:test:gain --effect-param gain=0.25"),
                                    "--effect '" + bundles + "/gain.lv2' --effect-param gain=0.25",
                                    "--effect '" + vst + "' --effect-param 0=0.25"}) {
    SCOPED_TRACE(effect);
    const qvtest::TRun run =
        qvtest::Quintavel(f.dir, "--export-audio out.wav empty.qvy --audio-file in.wav " + effect, lv2Path);
    EXPECT_EQ(run.status, 0) << run.output;
    SF_INFO info{};
    std::vector<float> back;
    ASSERT_TRUE(qvtest::ReadSound(f.dir / "out.wav", info, back));
    fs::remove(f.dir / "out.wav");
    ASSERT_GE(back.size(), 2u * kFrames);
    EXPECT_NEAR(back[2 * kFrames - 2], 0.25f * f.in[2 * kFrames - 2], kPrecision);
  }
}

TEST(Lv2Export, ListEffectsPrintsTheInstalledEffectsWithoutADisplay) {
  qvtest::TempDir dir;
  const qvtest::TRun run =
      qvtest::Quintavel(dir, "--list-effects", std::string("LV2_PATH='") + QV_LV2_TEST_DIR + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("urn:quintavel:test:gain\tTest gain\n"), std::string::npos) << run.output;
  for (const char* unusable : {"no_binary", "needs_feature"})
    EXPECT_EQ(run.output.find(unusable), std::string::npos) << unusable << " listed: " << run.output;
}

}  // namespace

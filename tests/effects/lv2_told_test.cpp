// What an LV2 plug-in is told: our bundles that write down the time:Position objects they receive
// (loaded in this process and through the helper) and the files of their state (through
// state:makePath and mapPath, kept by names relative to the state's folder).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "effects/io/fx_jobs.h"
#include "effects/io/fx_proxy.h"
#include "fx_test_support.h"
#include "fxhost/io/fx_plugin.h"
#include "temp_dir.h"

namespace qv {
namespace {

constexpr unsigned kBlock = 256;
namespace fs = std::filesystem;

std::string Bundle(const std::string& name) { return std::string(QV_LV2_TEST_DIR) + "/" + name + ".lv2"; }

// The bundle's log: a file of the case's own, read as lines.
class Lv2Told : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = dir_ / "told.txt";
    setenv("QV_TEST_LV2_LOG", log_.c_str(), 1);
  }
  void TearDown() override { unsetenv("QV_TEST_LV2_LOG"); }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void Forget() const { fs::remove(log_); }
  qvtest::TempDir dir_;
  fs::path log_;
};

void RunDirect(IFxPlugin& p, int blocks) {
  std::vector<float> zeros(kBlock), sink(kBlock);
  const float* in[2] = {zeros.data(), zeros.data()};
  float* out[2] = {sink.data(), sink.data()};
  for (int i = 0; i < blocks; ++i) p.Process(in, out, kBlock);
}

// Each road of the transport in turn, and what the plug-in hears at its next block: the song's
// tempo, play state and place in 4/4, once for each change and not while the frames just run on.
struct TRoad {
  const char* what;
  TFxTransport told;
  const char* heard;  // frame speed bar barBeat beat beatsPerBar beatUnit bpm
};
const TRoad kRoads[] = {
    {"play from the start", {true, 120, 0}, "position 0 1 0 0 0 4 4 120"},
    {"pause two seconds in", {false, 120, 88200}, "position 88200 0 1 0 4 4 4 120"},
    {"play on from there", {true, 120, 88200}, "position 88200 1 1 0 4 4 4 120"},
    {"a slower tempo while playing", {true, 60, 88200}, "position 88200 1 0 2 2 4 4 60"},
    {"half a beat on", {true, 90, 14700}, "position 14700 1 0 0.5 0.5 4 4 90"},
    {"stop: back at the start", {false, 90.5, 0}, "position 0 0 0 0 0 4 4 90.5"},
};

TEST_F(Lv2Told, APluginHearsTheFirstBlockAndEachChangeOfTheTransport) {
  TFxError error;
  auto p = LoadLv2Plugin(Bundle("time"), error);
  ASSERT_TRUE(p) << FxErrorText(error);
  ASSERT_TRUE(p->Prepare(44100, kBlock));
  Forget();  // what the latency's run heard, if any
  RunDirect(*p, 3);
  EXPECT_EQ(Lines(), std::vector<std::string>{"position 0 0 0 0 0 4 4 90"}) << "the first block only";
  for (const TRoad& road : kRoads) {
    Forget();
    p->SetTransport(road.told);
    RunDirect(*p, 3);
    EXPECT_EQ(Lines(), std::vector<std::string>{road.heard}) << road.what;
  }
}

// The program's side: told on any block, the helper hands each change over in order.
TEST_F(Lv2Told, TheHelperHandsTheTransportOnInOrder) {
  TFxError error;
  auto p = TFxProxy::Start(Bundle("time"), EFxKind::Lv2, error, QV_FXHOST);
  ASSERT_TRUE(p) << FxErrorText(error);
  ASSERT_TRUE(p->Prepare(44100, kBlock));
  p->SetWaitForResults(true);
  const auto in = test::Sine(kBlock * 4);
  std::vector<std::string> expected;
  for (const TRoad& road : kRoads) {
    p->SetTransport(road.told);
    test::RunBlocks(*p, in, kBlock);
    expected.push_back(road.heard);
  }
  test::RunBlocks(*p, in, kBlock);  // the last change's blocks come back
  EXPECT_FALSE(p->Failed());
  p.reset();
  std::vector<std::string> heard = Lines();
  ASSERT_FALSE(heard.empty());
  if (heard.front() != kRoads[0].heard) heard.erase(heard.begin());  // the latency's run, or a first block before the start
  EXPECT_EQ(heard, expected);
}

// The track's buffers are the ports' own where they lie apart; a block run in place (the same
// buffers in and out) is the same gain.
TEST(Lv2Blocks, ApartOrInPlaceTheGainIsTheSame) {
  TFxError error;
  auto p = LoadLv2Plugin(Bundle("gain"), error);
  ASSERT_TRUE(p) << FxErrorText(error);
  ASSERT_TRUE(p->Prepare(44100, kBlock));
  for (const bool inPlace : {false, true}) {
    const auto in = test::Sine(kBlock);
    test::TStereo buffers = in, apart(kBlock);
    const float* from[2] = {buffers.L.data(), buffers.R.data()};
    float* to[2] = {inPlace ? buffers.L.data() : apart.L.data(), inPlace ? buffers.R.data() : apart.R.data()};
    p->Process(from, to, kBlock);
    for (unsigned i = 0; i < kBlock; ++i) {
      ASSERT_FLOAT_EQ(to[0][i], 0.5f * in.L[i]) << (inPlace ? "in place " : "apart ") << i;
      ASSERT_FLOAT_EQ(to[1][i], 0.5f * in.R[i]) << (inPlace ? "in place " : "apart ") << i;
    }
    if (!inPlace) {
      EXPECT_EQ(buffers.L, in.L) << "the input is only read";
    }
  }
}

const std::string kMade = "urn:quintavel:test:made", kOutside = "urn:quintavel:test:outside";

std::unique_ptr<TFxProxy> LoadState(double gain) {
  TFxError error;
  auto p = TFxProxy::Start(Bundle("state"), EFxKind::Lv2, error, QV_FXHOST);
  EXPECT_TRUE(p) << FxErrorText(error);
  if (!p) return nullptr;
  EXPECT_TRUE(p->SetParam(0, gain));
  return p;
}

// A file the plug-in makes for its state lies in the state's folder and is named relative to it;
// a file elsewhere keeps its whole path. Stop's reload (its close keeps the state, the next load
// takes it over) finds the file again, and so does a load after the folder has moved.
TEST_F(Lv2Told, AStatesFilesAreFoundAgainThroughAReloadAndAfterTheirFolderMoves) {
  const fs::path outside = dir_ / "elsewhere.txt";
  std::ofstream(outside) << "words from elsewhere";
  setenv("QV_TEST_LV2_OUTSIDE", outside.c_str(), 1);
  const fs::path folder = DefaultFxStateFolder();

  auto close = TFxCloseJob::Start(LoadState(0.25), true);
  while (!close->Done()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(close->State());
  const std::string state = *close->State();
  EXPECT_EQ(qvtest::ReadFile(folder / "take" / "words.txt"), "gain 0.25");
  EXPECT_EQ(state.find(folder.string()), std::string::npos) << "the folder's own path is no part of the state";
  EXPECT_EQ(Lines(), (std::vector<std::string>{"saved " + kMade + " take/words.txt",
                                               "saved " + kOutside + " " + outside.string()}));
  Forget();
  TFxLoadRequest reload;
  reload.File = Bundle("state");
  reload.Kind = EFxKind::Lv2;
  reload.StateFrom = close;
  reload.Helper = QV_FXHOST;
  auto load = TFxLoadJob::Start(reload);
  while (!load->Done()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(load->Outcome(), EFxLoadOutcome::Loaded);
  const std::vector<std::string> reloaded = {
      "restored " + kMade + " " + (folder / "take" / "words.txt").string() + " gain 0.25",
      "restored " + kOutside + " " + outside.string() + " words from elsewhere"};
  EXPECT_EQ(Lines(), reloaded) << "Stop's reload";

  // The folder moves (a copy of the program's files elsewhere, say): the state finds it there.
  const fs::path moved = dir_ / "moved";
  fs::rename(folder, moved);
  Forget();
  auto again = LoadState(0.5);
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->SetState(state, moved.string()));
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "restored " + kMade + " " + (moved / "take" / "words.txt").string() + " gain 0.25",
                         "restored " + kOutside + " " + outside.string() + " words from elsewhere"}))
      << "after the move";
  unsetenv("QV_TEST_LV2_OUTSIDE");
}

}  // namespace
}  // namespace qv

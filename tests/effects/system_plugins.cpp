// The hosts against the plug-ins Debian ships: load, process a sine, open the editor inside
// an X11 window of ours (run under Xvfb), keep a setting across a reload, and load and unload
// many times. A missing plug-in file fails the test: the install script provides them.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "effects/io/fx_proxy.h"
#include "fx_test_support.h"
#include "missing_resource.h"

namespace qv {
namespace {

using test::Sine;

struct TPluginCase {
  const char* file;
  EFxKind kind;
};

constexpr unsigned kBlock = 512;

std::unique_ptr<TFxProxy> Load(const TPluginCase& c) {
  TFxError error;
  auto p = TFxProxy::Start(c.file, c.kind, error, QV_FXHOST);
  EXPECT_TRUE(p) << c.file << ": " << FxErrorText(error);
  return p;
}

size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// An X11 window of ours that the editor opens in, as the effect window's panel.
class TParentWindow {
 public:
  TParentWindow() {
    conn_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn_)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    id_ = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, id_, screen->root, 0, 0, 800, 600, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(conn_, id_);
    xcb_flush(conn_);
  }
  ~TParentWindow() { xcb_disconnect(conn_); }
  bool Ok() const { return id_ != 0; }
  unsigned long Id() const { return id_; }
  int Children() {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, id_), nullptr);
    const int n = tree ? xcb_query_tree_children_length(tree) : 0;
    free(tree);
    return n;
  }
  // The size of the first window inside ours (0 x 0: none).
  std::pair<int, int> ChildSize() {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, id_), nullptr);
    std::pair<int, int> size{0, 0};
    if (tree && xcb_query_tree_children_length(tree) > 0) {
      const xcb_window_t child = xcb_query_tree_children(tree)[0];
      if (xcb_get_geometry_reply_t* g =
              xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, child), nullptr)) {
        size = {g->width, g->height};
        free(g);
      }
    }
    free(tree);
    return size;
  }

 private:
  xcb_connection_t* conn_ = nullptr;
  xcb_window_t id_ = 0;
};

void CheckPlugin(const TPluginCase& c) {
  ASSERT_TRUE(std::filesystem::exists(c.file)) << c.file << " is missing: run scripts/install-deps.sh";
  auto p = Load(c);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->Info().HasEditor);
  EXPECT_TRUE(p->Info().HasAudioOutput);
  EXPECT_FALSE(p->Info().IsInstrument);

  // Offline: the effect changes a sine, and the proxy stays healthy.
  ASSERT_TRUE(p->Prepare(44100, kBlock));
  p->SetWaitForResults(true);
  const auto in = Sine(44100);
  const auto out = test::RunBlocks(*p, in, kBlock);
  ASSERT_FALSE(p->Failed());
  double diff = 0;
  for (size_t i = kBlock; i < in.size(); ++i)
    diff += std::abs(out.L[i] - in.L[i - kBlock]) + std::abs(out.R[i] - in.R[i - kBlock]);
  EXPECT_GT(diff / double(in.size()), 1e-4) << c.file << " left the sine as it was";

  // The editor opens as a child of our window.
  TParentWindow parent;
  ASSERT_TRUE(parent.Ok()) << "no X display: run under tests/support/with_xvfb.sh";
  int w = 0, h = 0;
  ASSERT_TRUE(p->OpenEditor(parent.Id(), w, h));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (parent.Children() == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GT(parent.Children(), 0) << c.file << ": no editor window inside ours";
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  p->CloseEditor();
  EXPECT_FALSE(p->Failed());

  // A setting survives a reload through the saved state.
  if (p->Info().NumParams > 0) {
    // An end of the range, which stepped and on/off parameters keep exactly.
    const double was = p->GetParam(0).value_or(0);
    ASSERT_TRUE(p->SetParam(0, was > 0.5 ? 0.0 : 1.0));
    const double set = p->GetParam(0).value_or(-1);
    const auto state = p->GetState();
    ASSERT_TRUE(state);
    p.reset();
    auto again = Load(c);
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->SetState(*state));
    // Some plug-ins take a restored state over when they next process.
    ASSERT_TRUE(again->Prepare(44100, kBlock));
    again->SetWaitForResults(true);
    test::RunBlocks(*again, Sine(kBlock * 8), kBlock);
    EXPECT_NEAR(again->GetParam(0).value_or(-1), set, 1e-4) << c.file;
  }
}

void LoadManyTimes(const TPluginCase& c) {
  ASSERT_TRUE(std::filesystem::exists(c.file)) << c.file << " is missing";
  const size_t fds = OpenDescriptors();
  for (int i = 0; i < 40; ++i) {
    auto p = Load(c);
    ASSERT_TRUE(p) << "load " << i;
    ASSERT_TRUE(p->Prepare(48000, 256));
    p->SetWaitForResults(true);
    test::RunBlocks(*p, Sine(256 * 4, 440, 48000), 256);
    ASSERT_FALSE(p->Failed()) << "load " << i;
  }
  // Each helper's end is waited for on a thread of its own: give them a moment to finish.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (OpenDescriptors() != fds && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(OpenDescriptors(), fds) << "descriptors left open";
}

template <class F>
bool WaitFor(F done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;  // asked once a round: done may take what it finds
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// x42's equaliser with its X11 editor: it opens inside our window at the size it gives, a move
// made through its own write is told back and heard, a move sent as the window sends it is
// taken, and its meter comes back after blocks.
void CheckLv2Editor(const char* uri) {
  if (!std::filesystem::exists("/usr/lib/lv2/fil4.lv2/manifest.ttl"))
    QV_SKIP_MISSING("x42-plugins is not installed");
  TFxError error;
  auto p = TFxProxy::Start(uri, EFxKind::Lv2, error, QV_FXHOST);
  ASSERT_TRUE(p) << FxErrorText(error);
  EXPECT_TRUE(p->Info().HasEditor);
  ASSERT_TRUE(p->Prepare(44100, kBlock));
  p->SetWaitForResults(true);
  const int gain = p->ParamIndex("gain").value_or(-1);
  ASSERT_GE(gain, 0);

  TParentWindow parent;
  ASSERT_TRUE(parent.Ok()) << "no X display: run under tests/support/with_xvfb.sh";
  int w = 0, h = 0;
  ASSERT_TRUE(p->OpenEditor(parent.Id(), w, h));
  EXPECT_FALSE(p->EditorExternal());
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  EXPECT_TRUE(WaitFor([&] { return parent.ChildSize() == std::make_pair(w, h); }))
      << "the editor's window is " << parent.ChildSize().first << " x " << parent.ChildSize().second
      << ", told " << w << " x " << h;

  // Quiet enough that +12 dB stays clear of the top.
  const auto in = Sine(kBlock * 40, 1000, 44100, 0.05f);
  const auto before = test::RunBlocks(*p, in, kBlock);
  ASSERT_TRUE(p->MoveAsEditor(gain, 12.0));
  std::vector<std::pair<int, double>> moves;
  EXPECT_TRUE(WaitFor([&] {
    for (const auto& m : p->TakeMoves()) moves.push_back(m);
    return !moves.empty();
  })) << "the editor's move was not told";
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().first, gain);
  EXPECT_NEAR(moves.back().second, 12.0, 1e-4);
  const auto after = test::RunBlocks(*p, in, kBlock);
  const size_t settled = in.size() / 2;
  const double db = 20 * std::log10(test::Rms(after.L, settled) / test::Rms(before.L, settled));
  EXPECT_NEAR(db, 12.0, 0.5) << "the editor's move is not heard";

  // The window's way: sent without an answer, taken in order.
  ASSERT_TRUE(p->Post(EFxOp::MoveParam, FxIndexValue(gain, -6.0)));
  EXPECT_NEAR(p->GetParam(gain).value_or(0), -6.0, 1e-4);
  test::RunBlocks(*p, in, kBlock);
  EXPECT_TRUE(WaitFor([&] { return !p->TakeOutputs().empty(); })) << "no meter came back";
  p->CloseEditor();
  EXPECT_FALSE(p->Failed());
}

const TPluginCase kLsp{"/usr/lib/vst/lsp-plugins/loud-comp-stereo.so", EFxKind::Vst2};
const TPluginCase kZam{"/usr/lib/vst/ZamTube-vst.so", EFxKind::Vst2};
const TPluginCase kDpf{"/usr/lib/vst/PingPongPan-vst.so", EFxKind::Vst2};
const TPluginCase kZam3{"/usr/lib/vst3/ZamTube.vst3", EFxKind::Vst3};

TEST(SystemPlugins, lsp_vst2) { CheckPlugin(kLsp); }
TEST(SystemPlugins, lsp_vst2_cycles) { LoadManyTimes(kLsp); }
TEST(SystemPlugins, zam_vst2) { CheckPlugin(kZam); }
TEST(SystemPlugins, zam_vst2_cycles) { LoadManyTimes(kZam); }
TEST(SystemPlugins, dpf_vst2) { CheckPlugin(kDpf); }
TEST(SystemPlugins, dpf_vst2_cycles) { LoadManyTimes(kDpf); }
TEST(SystemPlugins, zam_vst3) { CheckPlugin(kZam3); }
TEST(SystemPlugins, zam_vst3_cycles) { LoadManyTimes(kZam3); }
TEST(SystemPlugins, fil4_lv2_editor) { CheckLv2Editor("http://gareus.org/oss/lv2/fil4#stereo"); }

}  // namespace
}  // namespace qv

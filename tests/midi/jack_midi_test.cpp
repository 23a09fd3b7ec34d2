// Real MIDI through RtMidi's JACK backend, with a private jackd on its dummy driver (no sound card
// needed). Skipped, with the reason, where jackd cannot start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "../sequencer/seq_fakes.h"
#include "jack_server.h"
#include "jack_sink.h"
#include "jack_xruns.h"
#include "midi/io/jack_midi.h"
#include "midi/io/midi_devices.h"
#include "midi/io/midi_in.h"
#include "missing_resource.h"
#include "sequencer/io/sequencer_clock.h"

namespace {

using namespace std::chrono_literals;

using qvtest::JackServer;

// Waits for a condition with a deadline generous enough for a loaded machine.
template <typename Pred>
bool WaitFor(Pred pred) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!pred() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  return pred();
}

class JackMidi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new JackServer(); }
  static void TearDownTestSuite() {
    // jackd ending while a client closes waits for it up to its client timeout.
    WaitFor([] { return !qv::JackMidiClientOpen(); });
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (std::system("command -v jackd >/dev/null 2>&1") != 0) QV_SKIP_MISSING("jackd is not installed");
    if (!server_->Ready()) QV_SKIP_MISSING("jackd with the dummy driver did not start on this machine");
  }
  static JackServer* server_;
};
JackServer* JackMidi::server_ = nullptr;

int IndexOf(const std::vector<std::string>& names, const std::string& part) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i].find(part) != std::string::npos) return static_cast<int>(i);
  return -1;
}

TEST_F(JackMidi, OutputDeviceSendsEachMessageCutToItsLength) {
  qvtest::MidiRecord received;
  RtMidiIn sink(RtMidi::UNIX_JACK, "QvSink");
  received.Open(sink);

  qv::TMidiOutputs outputs(qv::TMidiApi::Jack);
  const int device = IndexOf(outputs.Names(), "QvSink");
  ASSERT_GT(device, 0) << "the sink's port is not listed";
  auto out = outputs.MidiOut(device);
  EXPECT_NE(out->GetName().find("QvSink"), std::string::npos);
  // The connection is made in the server's own time: until a probe comes through, messages
  // may be dropped. The probes (program 127 on channel 16) are left out of the comparison.
  const std::vector<unsigned char> probe{0xCF, 0x7F};
  ASSERT_TRUE(WaitFor([&] {
    out->SendProgramChange(16, 127);
    std::this_thread::sleep_for(20ms);
    return received.Count() > 0;
  })) << "no message came through the connection";
  const auto withoutProbes = [&] {
    std::vector<std::vector<unsigned char>> got = received.Messages();
    got.erase(std::remove(got.begin(), got.end(), probe), got.end());
    return got;
  };
  const auto arrived = [&](std::size_t n) { return WaitFor([&] { return withoutProbes().size() >= n; }); };
  out->SendProgramChange(1, 5);
  out->SendNoteOn(1, 60, 100);
  ASSERT_TRUE(arrived(2)) << "received " << withoutProbes().size() << " messages";
  out.reset();  // released with its note sounding: the note-off goes out before the port closes
  ASSERT_TRUE(arrived(3)) << "the note-off of the release did not arrive";
  sink.closePort();
  const std::vector<std::vector<unsigned char>> got = withoutProbes();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (std::vector<unsigned char>{0xC0, 0x05}));
  EXPECT_EQ(got[1], (std::vector<unsigned char>{0x90, 0x3C, 0x64}));
  EXPECT_EQ(got[2], (std::vector<unsigned char>{0x80, 0x3C, 0x7F}));
}

TEST_F(JackMidi, InputDeviceDeliversShortMessagesUntilClosed) {
  RtMidiOut source(RtMidi::UNIX_JACK, "QvSource");
  source.openVirtualPort("out");
  qv::TMidiIn input(qv::TMidiApi::Jack);
  const int device = IndexOf(input.Devices(), "QvSource");
  ASSERT_GE(device, 0) << "the source's port is not listed";

  std::mutex mutex;
  std::vector<std::array<int, 4>> got;
  input.SetOnMidiData([&](int i, std::uint8_t s, std::uint8_t d1, std::uint8_t d2) {
    std::lock_guard lock(mutex);
    got.push_back({i, s, d1, d2});
  });
  input.Open(device);
  input.Open(device);                  // already open: nothing happens
  std::this_thread::sleep_for(200ms);  // let JACK connect the ports
  const std::vector<unsigned char> note = {0x90, 0x3C, 0x64};
  const std::vector<unsigned char> sensing = {0xFE};
  const auto has = [&](const std::array<int, 4>& want) {
    return WaitFor([&] {
      std::lock_guard lock(mutex);
      return std::find(got.begin(), got.end(), want) != got.end();
    });
  };
  source.sendMessage(&note);
  EXPECT_TRUE(has({device, 0x90, 0x3C, 0x64}));
  source.sendMessage(&sensing);  // passed on: filtering is the handler's business
  EXPECT_TRUE(has({device, 0xFE, 0, 0}));
  input.Close(device);
  input.Close(device);
  std::size_t count = 0;
  {
    std::lock_guard lock(mutex);
    count = got.size();
  }
  source.sendMessage(&note);
  std::this_thread::sleep_for(300ms);
  std::lock_guard lock(mutex);
  EXPECT_EQ(got.size(), count) << "a closed device still delivered";
}

// The JACK library itself is asked which ports a server has: the test's server lists its ports,
// a server name nobody runs lists none at once (and the question starts no server under that name).
TEST_F(JackMidi, ListingAsksTheServerTheJackLibraryReaches) {
  RtMidiIn sink(RtMidi::UNIX_JACK, "QvProbed");
  sink.openVirtualPort("in");
  const std::string own = std::getenv("JACK_DEFAULT_SERVER");
  const struct {
    std::string server;
    bool runs;
  } cases[] = {{own, true}, {own + "-nobody", false}, {own, true}};
  for (const auto& c : cases) {
    ::setenv("JACK_DEFAULT_SERVER", c.server.c_str(), 1);
    for (const char* time : {"", ", asked again"}) {
      const qv::TJackMidiListing listed = qv::JackMidiPorts(std::chrono::seconds(10));
      EXPECT_TRUE(listed.Complete) << c.server << time;
      EXPECT_EQ(IndexOf(listed.Outputs, "QvProbed:in") >= 0, c.runs) << c.server << time;
    }
  }
  ::setenv("JACK_DEFAULT_SERVER", own.c_str(), 1);
  EXPECT_NE(std::system(("jack_lsp -s " + own + "-nobody >/dev/null 2>&1").c_str()), 0)
      << "a server was started by the question";
}

// The system's lists (the process-wide ones use them) hold JACK's ports beside the ALSA ones
// while a JACK server runs, and a device found there opens on JACK.
TEST_F(JackMidi, SystemListsHoldJackPorts) {
  RtMidiIn sink(RtMidi::UNIX_JACK, "QvListed");
  sink.openVirtualPort("in");
  RtMidiOut source(RtMidi::UNIX_JACK, "QvListedSource");
  source.openVirtualPort("out");
  qv::TMidiOutputs outputs(qv::TMidiApi::System);
  const int device = IndexOf(outputs.Names(), "QvListed:in");
  EXPECT_EQ(outputs.Names().front(), qv::kEmbeddedSynthName);
  ASSERT_GT(device, 0);
  EXPECT_NE(outputs.MidiOut(device)->GetName().find("QvListed"), std::string::npos);
  qv::TMidiIn input(qv::TMidiApi::System);
  const int in = IndexOf(input.Devices(), "QvListedSource:out");
  ASSERT_GE(in, 0);
  input.Open(in);
  EXPECT_TRUE(input.IsOpen(in));
  input.Close(in);
}

// What a message is, for matching the sent ones to the received ones: its kind (note on, note
// off, all notes off), channel and note.
using TMessageKey = std::array<int, 3>;

TMessageKey KeyOf(const std::vector<unsigned char>& m) {
  if (m.size() < 3) return {-1, 0, 0};
  const int status = m[0] & 0xF0, channel = m[0] & 0x0F;
  if (status == 0x90 && m[2] > 0) return {0, channel, m[1]};
  if (status == 0x80 || status == 0x90) return {1, channel, m[1]};
  if (status == 0xB0 && m[1] == 123) return {2, channel, 0};
  return {-1, 0, 0};
}

// Notes what the sequencer sends and when, then passes it on to the device.
class CountingOut : public qvtest::TRecorder {
 public:
  explicit CountingOut(std::shared_ptr<qv::IMWMIDIOut> out) : out_(std::move(out)) {}
  void SendNoteOn(qv::TMIDIChannel c, int n, int v) override {
    Note({v > 0 ? 0 : 1, c - 1, n});
    out_->SendNoteOn(c, n, v);
  }
  void SendNoteOff(qv::TMIDIChannel c, int n, int v) override {
    Note({1, c - 1, n});
    out_->SendNoteOff(c, n, v);
  }
  void SwitchAllNotesOff(qv::TMIDIChannel c) override {
    Note({2, c - 1, 0});
    out_->SwitchAllNotesOff(c);
  }
  struct TSent {
    TMessageKey key;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<TSent> Sent() {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  std::atomic<int> sent{0};

 private:
  void Note(TMessageKey key) {
    {
      std::lock_guard lock(mutex_);
      sent_.push_back({key, std::chrono::steady_clock::now()});
    }
    ++sent;
  }
  std::shared_ptr<qv::IMWMIDIOut> out_;
  std::mutex mutex_;
  std::vector<TSent> sent_;
};

// Sent and received matched in order: the longest common subsequence of the two (the port keeps
// the order). matchOf[j] is the sent message the j-th received one is, or -1 for a stray one
// (JACK may hand on copies in a cycle it missed); a sent message no received one is was lost.
std::vector<int> MatchInOrder(const std::vector<TMessageKey>& sent, const std::vector<TMessageKey>& got) {
  const std::size_t n = sent.size(), m = got.size();
  // best[i][j]: the longest match of sent[i..] with got[j..].
  std::vector<std::uint16_t> best((n + 1) * (m + 1), 0);
  const auto at = [&](std::size_t i, std::size_t j) -> std::uint16_t& { return best[i * (m + 1) + j]; };
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      at(i, j) = sent[i] == got[j] ? static_cast<std::uint16_t>(at(i + 1, j + 1) + 1) : std::max(at(i + 1, j), at(i, j + 1));
  std::vector<int> matchOf(m, -1);
  for (std::size_t i = 0, j = 0; i < n && j < m;) {
    if (sent[i] == got[j] && at(i, j) == at(i + 1, j + 1) + 1) matchOf[j++] = static_cast<int>(i++);
    else if (at(i + 1, j) >= at(i, j + 1)) ++i;
    else ++j;
  }
  return matchOf;
}

// What is left over once sent and received are matched must lie by an xrun the server reported:
// - a lost message went out in a cycle after it was sent and before the next message that
//   arrived (the port keeps their order). A message's own send time alone is not enough: on a
//   loaded machine the port's client may carry a message many cycles after it was sent, and one
//   xrun report stands for every cycle the server dropped;
// - a stray message (seen: a step's sixteen drum messages as sixteen copies of its first) came
//   in a cycle by the xrun.
// The report comes from a notification thread, late on a loaded machine.
struct TDelivery {
  int lostInXruns = 0, strayInXruns = 0;
  std::vector<std::string> unexplained;  // each leftover no xrun explains, with its times
  std::chrono::steady_clock::time_point start;  // the first send
  std::string Since(std::chrono::steady_clock::time_point t) const {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(t - start).count()) + " ms";
  }
};

TDelivery Account(const std::vector<CountingOut::TSent>& sent, const std::vector<std::vector<unsigned char>>& gotBytes,
                  const std::vector<std::chrono::steady_clock::time_point>& gotAt, const qvtest::JackXrunWatch& xruns) {
  constexpr auto kReportSlack = 1s;
  TDelivery d;
  d.start = sent.empty() ? std::chrono::steady_clock::now() : sent.front().at;
  std::vector<TMessageKey> sentKeys, got;
  for (const auto& m : sent) sentKeys.push_back(m.key);
  for (const auto& m : gotBytes) got.push_back(KeyOf(m));
  const std::vector<int> matchOf = MatchInOrder(sentKeys, got);
  std::vector<int> arrivalOf(sent.size(), -1);
  for (std::size_t j = 0; j < matchOf.size(); ++j)
    if (matchOf[j] >= 0) arrivalOf[static_cast<std::size_t>(matchOf[j])] = static_cast<int>(j);
  // The arrival of the next message that came, for each sent one: a lost one went out before it.
  std::vector<std::chrono::steady_clock::time_point> carriedBy(sent.size(), std::chrono::steady_clock::now());
  for (std::size_t i = sent.size(); i-- > 0;) {
    if (arrivalOf[i] >= 0) carriedBy[i] = gotAt[static_cast<std::size_t>(arrivalOf[i])];
    else if (i + 1 < sent.size()) carriedBy[i] = carriedBy[i + 1];
  }
  std::optional<std::chrono::steady_clock::time_point> runFrom;  // the current lost run's first send
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (arrivalOf[i] >= 0) {
      runFrom.reset();
      continue;
    }
    if (!runFrom) runFrom = sent[i].at;
    if (xruns.XrunBetween(*runFrom, carriedBy[i], kReportSlack)) ++d.lostInXruns;
    else d.unexplained.push_back("sent message " + std::to_string(i) + " lost, sent at " + d.Since(sent[i].at) +
                                 ", its run from " + d.Since(*runFrom) + " to " + d.Since(carriedBy[i]));
  }
  for (std::size_t j = 0; j < got.size(); ++j) {
    if (matchOf[j] >= 0) continue;
    if (xruns.XrunBetween(gotAt[j] - kReportSlack, gotAt[j], kReportSlack)) ++d.strayInXruns;
    else d.unexplained.push_back("received message " + std::to_string(j) + " not sent there, came at " + d.Since(gotAt[j]));
  }
  return d;
}

// A whole song, every box of every track filled and played through the arrangement by the step
// timer to a JACK port at the fastest tempo the program has (240.9 BPM, 62 ms steps, every step a
// burst of messages): every message arrives, in order, but in a cycle the server reported as an
// xrun, where JACK itself drops the cycle's MIDI.
TEST_F(JackMidi, SongPlayedToAJackPortLosesNoMessage) {
  qvtest::JackXrunWatch xruns;
  ASSERT_TRUE(xruns.Ok()) << "the xrun watch could not join the server";
  qvtest::MidiRecord received;
  RtMidiIn sink(RtMidi::UNIX_JACK, "QvSong");
  received.Open(sink);
  qv::TMidiOutputs outputs(qv::TMidiApi::Jack);
  const int device = IndexOf(outputs.Names(), "QvSong");
  ASSERT_GT(device, 0);
  auto port = outputs.MidiOut(device);
  std::this_thread::sleep_for(200ms);  // let JACK connect the ports

  qv::TProject song = qvtest::QuietSong();
  for (int b = 1; b <= qv::kBoxes; ++b)
    for (int s = 1; s <= qv::kSteps; ++s) {
      for (int t = 1; t <= qv::kNoteTracks; ++t) qvtest::SetNote(song, b, t, s, 48 + 3 * t + (s + b) % 5);
      for (int t = qv::kNoteTracks + 1; t <= qv::kTracks; ++t) qvtest::SetColor(song, b, t, s, qv::clBeat);
    }
  qvtest::SetSlots(song, {"1", "2", "3", "4", "5", "6", "7", "8"});
  CountingOut out(port);
  qv::TSequencerClock clock(song, out.Outputs());
  clock.SetInterval(62);
  clock.Start();
  // Each step sends a note-off and a note-on on every track (the first step only note-ons).
  const int wholeSong = qv::kBoxes * qv::kSteps * 2 * qv::kTracks;
  EXPECT_TRUE(WaitFor([&] { return out.sent >= wholeSong; })) << "sent " << out.sent;
  clock.Stop();
  const int sentCount = out.sent;
  WaitFor([&] { return static_cast<int>(received.Count()) >= sentCount; });
  std::this_thread::sleep_for(300ms);
  sink.closePort();
  ASSERT_FALSE(received.Overflowed());

  const std::vector<CountingOut::TSent> sent = out.Sent();
  const TDelivery delivery = Account(sent, received.Messages(), received.Times(), xruns);
  std::printf("JACK %s: %zu messages sent, %zu received, %zu xruns, %d messages lost and %d stray in them\n",
              xruns.Realtime() ? "realtime" : "without realtime", sent.size(), received.Count(),
              xruns.Xruns().size(), delivery.lostInXruns, delivery.strayInXruns);
  if (!delivery.unexplained.empty()) {
    std::string xrunTimes;
    for (const auto x : xruns.Xruns()) xrunTimes += " " + delivery.Since(x);
    std::printf("xruns at:%s\n", xrunTimes.c_str());
    for (std::size_t k = 0; k < std::min<std::size_t>(delivery.unexplained.size(), 40); ++k)
      std::printf("  %s\n", delivery.unexplained[k].c_str());
  }
  EXPECT_TRUE(delivery.unexplained.empty()) << delivery.unexplained.size()
                                            << " messages lost or stray outside any xrun";
}

}  // namespace

#include "midi/io/midi_devices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include "audio/io/embedded_synth.h"
#include "midi/io/midi_in.h"
#include "midi/io/midi_log.h"
#include "midi/midi_out_slot.h"
#include "temp_dir.h"

namespace {

TEST(MidiOutputs, SynthesiserIsDeviceZeroAndTheListNeverFails) {
  qv::TMidiOutputs outputs;
  ASSERT_GE(outputs.Count(), 1);
  EXPECT_EQ(outputs.Names()[0], qv::kEmbeddedSynthName);
  if (!qv::AlsaSequencerAvailable()) {
    EXPECT_EQ(outputs.Count(), 1);
  }
}

TEST(MidiOutputs, OutOfRangeIdRaisesTheListError) {
  qv::TMidiOutputs outputs;
  for (int id : {-1, outputs.Count()}) {
    try {
      outputs.MidiOut(id);
      ADD_FAILURE() << id;
    } catch (const qv::EMWMIDIError& e) {
      EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(id) + ")");
    }
  }
}

TEST(MidiOutputs, DeviceIsSharedWhileHeldAndOpenedAnewAfterRelease) {
  qv::TEmbeddedSynth synth;
  qv::TMidiOutputs outputs(qv::TMidiApi::Alsa, &synth);
  auto first = outputs.MidiOut(0);
  auto second = outputs.MidiOut(0);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->GetName(), qv::kEmbeddedSynthName);
  std::weak_ptr<qv::IMWMIDIOut> old = first;
  first.reset();
  second.reset();
  EXPECT_TRUE(old.expired());
  auto third = outputs.MidiOut(0);
  EXPECT_TRUE(third);
}

// Every index past the listed devices (all of them, where the machine has none) is refused.
TEST(MidiInput, AnIndexPastTheDevicesIsOutOfBounds) {
  qv::TMidiIn input;
  const int count = static_cast<int>(input.Devices().size());
  if (!qv::AlsaSequencerAvailable()) {
    EXPECT_EQ(count, 0);
  }
  for (int index : {count, -1, count + 4}) {
    try {
      input.Open(index);
      ADD_FAILURE() << index;
    } catch (const qv::EMWError& e) {
      EXPECT_EQ(std::string(e.what()),
                "TMidiIn: Device index out of bounds! (" + std::to_string(index) + ")");
    }
    EXPECT_THROW(input.Close(index), qv::EMWError);
  }
}

TEST(MidiInput, DecodesShortMessagesAndSplitsLongSysEx) {
  qv::TMidiIn input;
  std::vector<std::array<int, 4>> shorts;
  std::vector<std::size_t> sysex;
  input.SetOnMidiData([&](int i, std::uint8_t s, std::uint8_t d1, std::uint8_t d2) {
    shorts.push_back({i, s, d1, d2});
  });
  input.SetOnSysExData([&](int, const std::vector<std::uint8_t>& data) { sysex.push_back(data.size()); });
  const std::uint8_t note[] = {0x90, 0x3C, 0x64};
  const std::uint8_t clock[] = {0xF8};
  const std::uint8_t program[] = {0xC2, 0x05};
  input.Deliver(2, note, 3);
  input.Deliver(0, clock, 1);
  input.Deliver(1, program, 2);
  std::vector<std::uint8_t> longSysEx(5000, 0x11);
  longSysEx.front() = 0xF0;
  longSysEx.back() = 0xF7;
  input.Deliver(0, longSysEx.data(), longSysEx.size());
  EXPECT_EQ(shorts,
            (std::vector<std::array<int, 4>>{{2, 0x90, 0x3C, 0x64}, {0, 0xF8, 0, 0}, {1, 0xC2, 5, 0}}));
  EXPECT_EQ(sysex, (std::vector<std::size_t>{2048, 2048, 904}));
  input.SetOnMidiData(nullptr);
  input.Deliver(0, note, 3);  // an empty handler drops the message
  EXPECT_EQ(shorts.size(), 3u);
}

TEST(MidiLog, LineIsMicrosecondsThenHexBytes) {
  const std::uint8_t note[] = {0x90, 0x3C, 0x64};
  EXPECT_EQ(qv::MidiLogLine(1234, note, 3), "1234 90 3C 64\n");
  const std::uint8_t program[] = {0xC9, 0x00};
  EXPECT_EQ(qv::MidiLogLine(0, program, 2), "0 C9 00\n");
}

TEST(MidiLog, AppendsEveryMessageFromEveryThreadWhole) {
  qvtest::TempDir dir;
  const auto path = dir / "midi.log";
  qvtest::WriteFile(path, "earlier line\n");
  {
    qv::TMidiLog log(path.string());
    ASSERT_TRUE(log.Enabled());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&log, t] {
        const std::uint8_t msg[] = {static_cast<std::uint8_t>(0x90 + t), 0x3C, 0x64};
        for (int i = 0; i < 200; ++i) log.Append(msg, 3);
      });
    for (auto& th : threads) th.join();
  }
  const std::string text = qvtest::ReadFile(path);
  ASSERT_EQ(text.rfind("earlier line\n", 0), 0u);
  const std::regex line(R"(\d+ 9[0-3] 3C 64)");
  std::size_t count = 0, at = std::string("earlier line\n").size();
  long long last = -1;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string one = text.substr(at, end - at);
    EXPECT_TRUE(std::regex_match(one, line)) << one;
    last = std::max(last, std::stoll(one));
    ++count;
    at = end + 1;
  }
  EXPECT_EQ(count, 800u);
  EXPECT_GE(last, 0);
}

// Lines are written by the log's own thread: Flush waits for them while the log stays open; a
// message too long to queue is written whole too.
TEST(MidiLog, FlushWritesWhatWasAppendedWhileTheLogIsOpen) {
  qvtest::TempDir dir;
  const auto path = dir / "midi.log";
  qv::TMidiLog log(path.string());
  const std::uint8_t note[] = {0x90, 0x3C, 0x64};
  std::vector<std::uint8_t> sysex(40, 0x11);
  sysex.front() = 0xF0;
  sysex.back() = 0xF7;
  log.Append(note, 3);
  log.Flush();
  log.Append(sysex.data(), sysex.size());
  log.Flush();
  const std::string text = qvtest::ReadFile(path);
  const std::size_t eol = text.find('\n');
  ASSERT_NE(eol, std::string::npos) << text;
  EXPECT_TRUE(std::regex_match(text.substr(0, eol + 1), std::regex(R"(\d+ 90 3C 64\n)"))) << text;
  const std::string second = text.substr(eol + 1);
  EXPECT_TRUE(std::regex_match(second, std::regex(R"(\d+ F0( 11){38} F7\n)"))) << second;
}

// The writer sleeps while nothing is sent and wakes for what is: an idle stretch adds no wake,
// a single message exactly one. Every message is written in the order it was sent, stamped
// with the time of its send.
TEST(MidiLog, WriterSleepsUntilAMessageComesAndKeepsOrderAndTimes) {
  qvtest::TempDir dir;
  const auto path = dir / "midi.log";
  qv::TMidiLog log(path.string());
  ASSERT_TRUE(log.Enabled());
  struct TSent {
    std::int64_t before, after;
  };
  std::vector<TSent> sent;
  const auto send = [&] {
    const std::uint8_t msg[] = {0x90, static_cast<std::uint8_t>(sent.size()), 0x40};
    const std::int64_t before = qv::MicrosSinceStart();
    log.Append(msg, 3);
    sent.push_back({before, qv::MicrosSinceStart()});
  };
  // Rounds of one message and of a burst: an idle writer stays asleep between them.
  for (const int burst : {1, 1, 20, 1, 50}) {
    log.Flush();
    const std::uint64_t idle = log.WriterWakes();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(log.WriterWakes(), idle) << "the writer woke with nothing to write (burst " << burst << ")";
    for (int i = 0; i < burst; ++i) send();
    log.Flush();
    const std::uint64_t woke = log.WriterWakes() - idle;
    EXPECT_GE(woke, 1u) << "burst " << burst;
    EXPECT_LE(woke, static_cast<std::uint64_t>(burst)) << "burst " << burst;
  }
  const std::string text = qvtest::ReadFile(path);
  std::size_t at = 0, n = 0;
  const std::regex line(R"((\d+) 90 ([0-9A-F]{2}) 40)");
  for (; at < text.size(); ++n) {
    const std::size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string one = text.substr(at, end - at);
    at = end + 1;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(one, m, line)) << one;
    ASSERT_LT(n, sent.size());
    EXPECT_EQ(std::stoul(m[2].str(), nullptr, 16), n) << "line " << n << " out of order: " << one;
    const std::int64_t micros = std::stoll(m[1].str());
    EXPECT_GE(micros, sent[n].before) << one;
    EXPECT_LE(micros, sent[n].after) << one;
  }
  EXPECT_EQ(n, sent.size());
}

TEST(MidiLog, UnsetPathLogsNothing) {
  qv::TMidiLog log("");
  EXPECT_FALSE(log.Enabled());
  const std::uint8_t msg[] = {0x90, 1, 2};
  log.Append(msg, 3);
}

// Swapping the output while other threads send: every sender finishes on the device it took,
// and no message is lost or torn.
TEST(MidiOutSlot, SwapWhileOthersSendIsSafe) {
  qv::TEmbeddedSynth synth;
  qv::TMidiOutputs outputs(qv::TMidiApi::Alsa, &synth);
  qv::TMidiOutSlot slot;
  slot.Set(outputs.MidiOut(0));
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 3; ++t)
    senders.emplace_back([&, t] {
      while (!stop) {
        if (auto out = slot.Get()) {
          out->SendNoteOn(t + 1, 60, 90);
          out->SendNoteOff(t + 1, 60, 0);
          ++sent;
        }
      }
    });
  // Swap until the senders have sent a good many messages across swaps (bounded in time).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (int swaps = 0; (swaps < 200 || sent < 500) && std::chrono::steady_clock::now() < until; ++swaps) {
    slot.Set(nullptr);
    slot.Set(outputs.MidiOut(0));
  }
  stop = true;
  for (auto& th : senders) th.join();
  EXPECT_GT(sent.load(), 0);
}

}  // namespace

namespace {

// The variable is read once, when the program first sends; a fresh process shows it.
TEST(MidiLogDeathTest, EnvironmentVariableLogsWhatDeviceZeroGets) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this body again from the start: it takes the parent's path from the environment.
  qvtest::TempDir dir;
  if (!std::getenv("QV_TEST_MIDI_LOG")) ::setenv("QV_TEST_MIDI_LOG", (dir / "sent.log").c_str(), 1);
  const std::string path = std::getenv("QV_TEST_MIDI_LOG");
  EXPECT_EXIT(
      {
        ::setenv("QUINTAVEL_MIDI_LOG", path.c_str(), 1);
        qv::TEmbeddedSynth synth;
        qv::TMidiOutputs outputs(qv::TMidiApi::Alsa, &synth);
        auto out = outputs.MidiOut(0);
        out->SendProgramChange(10, 0);
        out->SendNoteOn(1, 60, 100);
        out->SendNoteOff(1, 60, 0);
        qv::TMidiLog::Global().Flush();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv("QV_TEST_MIDI_LOG");
  const std::string text = qvtest::ReadFile(path);
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d+ C9 00\n\d+ 90 3C 64\n\d+ 80 3C 00\n)"))) << text;
}

}  // namespace

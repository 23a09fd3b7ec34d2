// JACK's faults as the MIDI devices meet them, on a jackd of the test's own (dummy driver): a
// server that stops answering (SIGSTOP) holds no caller of the device layer, and a server that
// is killed and started again gets the program's ports back, connected as they were, soon after
// its first cycle. Skipped, with the reason, where jackd cannot start.
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "jack_peers.h"
#include "jack_server.h"
#include "jack_sink.h"
#include "midi/io/jack_midi.h"
#include "midi/io/midi_devices.h"
#include "midi/io/midi_in.h"
#include "missing_resource.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::seconds limit = 30s) {
  const auto deadline = Clock::now() + limit;
  while (!pred() && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  return pred();
}

int IndexOf(const std::vector<std::string>& names, const std::string& part) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i].find(part) != std::string::npos) return static_cast<int>(i);
  return -1;
}

// How long a call took, in milliseconds.
long Took(const std::function<void()>& call) {
  const auto start = Clock::now();
  call();
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A call that waited for the stopped server would take as long as the stop: the bound is far
// above what the device layer promises (its own bounds are under half a second) and far below it.
constexpr long kHeldMs = 2500;

class JackMidiFault : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the threads libjack starts and ends trip ThreadSanitizer";
#endif
    if (std::system("command -v jackd >/dev/null 2>&1") != 0) QV_SKIP_MISSING("jackd is not installed");
    server_ = std::make_unique<qvtest::JackServer>();
    if (!server_->Ready()) QV_SKIP_MISSING("jackd with the dummy driver did not start on this machine");
  }
  void TearDown() override {
    if (server_) server_->Signal(SIGCONT);
    // jackd ending while a client closes holds the close up to its client timeout.
    EXPECT_TRUE(WaitFor([] { return !qv::JackMidiClientOpen(); }, 15s));
    server_.reset();
  }
  std::unique_ptr<qvtest::JackServer> server_;
};

// Stopped, the server holds every JACK call until it goes on. Nothing of the device layer that a
// window calls waits for it: a listing ends at its bound with the ports of the listing before
// (and the next does not wait again), an open is pending, a send is queued, a close and the
// input's open and close return. Once it goes on, the ports opened meanwhile come.
TEST_F(JackMidiFault, NoCallWaitsForAStoppedServer) {
  RtMidiIn sink(RtMidi::UNIX_JACK, "QvStallSink");
  sink.openVirtualPort("in");
  RtMidiOut source(RtMidi::UNIX_JACK, "QvStallSource");
  source.openVirtualPort("out");
  ASSERT_TRUE(WaitFor([] {
    const qv::TJackMidiListing l = qv::JackMidiPorts(10s);
    return IndexOf(l.Outputs, "QvStallSink:in") >= 0 && IndexOf(l.Inputs, "QvStallSource:out") >= 0;
  }));
  server_->Signal(SIGSTOP);
  std::this_thread::sleep_for(100ms);

  std::unique_ptr<qv::TMidiOutputs> outputs;
  std::unique_ptr<qv::TMidiIn> inputs;
  std::shared_ptr<qv::IMWMIDIOut> out;
  int device = -1, from = -1;
  const struct {
    const char* what;
    std::function<void()> call;
  } calls[] = {
      {"the first listing", [] { EXPECT_FALSE(qv::JackMidiPorts(400ms).Complete); }},
      {"the outputs' list", [&] { outputs = std::make_unique<qv::TMidiOutputs>(qv::TMidiApi::System); }},
      {"the inputs' list", [&] { inputs = std::make_unique<qv::TMidiIn>(qv::TMidiApi::System); }},
      {"an output's open", [&] {
         device = IndexOf(outputs->Names(), "QvStallSink:in");
         ASSERT_GT(device, 0) << "the listing before was not kept";
         out = outputs->MidiOut(device);
       }},
      {"sends", [&] {
         for (int n = 0; n < 100; ++n) out->SendNoteOn(1, 60, 100);
       }},
      {"an input's open", [&] {
         from = IndexOf(inputs->Devices(), "QvStallSource:out");
         ASSERT_GE(from, 0) << "the listing before was not kept";
         inputs->Open(from);
       }},
      {"an input's close", [&] { inputs->Close(from); }},
      {"an output's release", [&] { out.reset(); }},
      {"a listing after one that waited", [] { EXPECT_FALSE(qv::JackMidiPorts(400ms).Complete); }},
  };
  for (const auto& c : calls) {
    const long ms = Took(c.call);
    std::printf("stopped server: %s took %ld ms\n", c.what, ms);
    EXPECT_LT(ms, kHeldMs) << c.what << " waited for the stopped server";
  }
  EXPECT_EQ(qv::MidiOutStatusMessage(outputs->Status(device)),
            "");  // released: nothing of it is left to tell
  out = outputs->MidiOut(device);
  EXPECT_EQ(qv::MidiOutStatusMessage(outputs->Status(device)),
            "The MIDI output device \"QvStallSink:in\" is opening.");

  // Going on, the server answers what waited, and the port opened meanwhile plays.
  server_->Signal(SIGCONT);
  qvtest::MidiRecord received;
  RtMidiIn fresh(RtMidi::UNIX_JACK, "QvStallFresh");
  received.Open(fresh);
  EXPECT_TRUE(WaitFor([&] { return qv::MidiOutStatusMessage(outputs->Status(device)).empty(); }))
      << qv::MidiOutStatusMessage(outputs->Status(device));
  qv::TMidiOutputs later(qv::TMidiApi::Jack);
  const int freshDevice = IndexOf(later.Names(), "QvStallFresh:in");
  ASSERT_GT(freshDevice, 0);
  auto freshOut = later.MidiOut(freshDevice);
  EXPECT_TRUE(WaitFor([&] {
    freshOut->SendNoteOn(2, 61, 90);
    std::this_thread::sleep_for(20ms);
    return received.Has({0x91, 61, 90});
  })) << "a port opened after the stall plays nothing";
  freshOut.reset();
  fresh.closePort();
}

// A peer that goes and comes again is connected again. Killed and started again, the server gets
// the program's ports back: the output registered and connected to its peer again
// (jack_midi_dump's port, there again), the input to its source; the same device object plays on.
// Meanwhile the output says it is silent.
TEST_F(JackMidiFault, PortsComeBackConnectedAfterTheServersReturn) {
  auto dump = std::make_unique<qvtest::MidiDump>("QvReturnDump");
  ASSERT_TRUE(dump->Started());
  auto source = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "QvReturnSource");
  source->openVirtualPort("out");
  int device = -1;
  ASSERT_TRUE(WaitFor([&] {
    device = IndexOf(qv::TMidiOutputs(qv::TMidiApi::Jack).Names(), "QvReturnDump:input");
    return device > 0;
  }));
  qv::TMidiOutputs listed(qv::TMidiApi::Jack);
  device = IndexOf(listed.Names(), "QvReturnDump:input");
  ASSERT_GT(device, 0);
  std::shared_ptr<qv::IMWMIDIOut> out = listed.MidiOut(device);
  qv::TMidiIn input(qv::TMidiApi::Jack);
  const int in = IndexOf(input.Devices(), "QvReturnSource:out");
  ASSERT_GE(in, 0);
  std::atomic<int> heard{0};
  input.SetOnMidiData([&](int, std::uint8_t s, std::uint8_t, std::uint8_t) {
    if ((s & 0xF0) == 0x90) ++heard;
  });
  input.Open(in);
  ASSERT_TRUE(WaitFor([&] { return qv::MidiOutStatusMessage(listed.Status(device)).empty(); }))
      << qv::MidiOutStatusMessage(listed.Status(device));

  // The song's notes, as the step timer sends them, through the whole loss and return.
  std::atomic<bool> stop{false};
  std::thread song([&] {
    for (int n = 0; !stop.load(); ++n) {
      out->SendNoteOn(1, 48 + n % 24, 100);
      out->SendNoteOff(1, 48 + n % 24, 0);
      std::this_thread::sleep_for(10ms);
    }
  });
  const std::vector<unsigned char> note{0x90, 0x40, 0x50};
  EXPECT_TRUE(WaitFor([&] { return dump->NoteOns() > 0; })) << "no note reached the first server";
  EXPECT_TRUE(WaitFor([&] {
    source->sendMessage(&note);
    std::this_thread::sleep_for(20ms);
    return heard.load() > 0;
  })) << "the input heard nothing on the first server";

  // The peer alone goes and comes again, the server staying: the output waits for it.
  dump.reset();
  EXPECT_TRUE(WaitFor([&] { return !qv::MidiOutStatusMessage(listed.Status(device)).empty(); }, 10s));
  EXPECT_EQ(qv::MidiOutStatusMessage(listed.Status(device)),
            "The MIDI output device \"QvReturnDump:input\" is silent: its port is not there.");
  EXPECT_EQ(listed.Status(device),
            qv::TMidiOutStatus(qv::EMidiOutState::Silent, "QvReturnDump:input", qv::EJackProblem::PeerAway));
  dump = std::make_unique<qvtest::MidiDump>("QvReturnDump");
  EXPECT_TRUE(WaitFor([&] {
    return qv::MidiOutStatusMessage(listed.Status(device)).empty() && dump->NoteOns() > 0;
  })) << "no note reached the peer that came again: "
      << qv::MidiOutStatusMessage(listed.Status(device));

  const unsigned long returns = qv::JackMidiReturns();
  source.reset();  // RtMidi's client cannot end after its server did (it crashes in the unregister)
  server_->Kill(SIGKILL);
  dump.reset();
  EXPECT_TRUE(WaitFor([&] { return !qv::MidiOutStatusMessage(listed.Status(device)).empty(); }, 10s));
  EXPECT_EQ(qv::MidiOutStatusMessage(listed.Status(device)),
            "The MIDI output device \"QvReturnDump:input\" is silent: the JACK server is away.");
  EXPECT_EQ(listed.Status(device), qv::TMidiOutStatus(qv::EMidiOutState::Silent, "QvReturnDump:input",
                                                      qv::EJackProblem::ServerAway));

  // The new server's peers come with it, as a session brings them back.
  std::atomic<double> firstNote{-1}, ownPort{-1}, connected{-1};
  std::unique_ptr<qvtest::ServerClock> clock;
  std::unique_ptr<qvtest::MidiDump> dumpAgain;
  ASSERT_TRUE(server_->Restart()) << "jackd did not start again";
  clock = std::make_unique<qvtest::ServerClock>();
  ASSERT_TRUE(clock->Ready());
  dumpAgain = std::make_unique<qvtest::MidiDump>("QvReturnDump", [&] { firstNote.store(clock->Now()); });
  const double dumpStarted = clock->Now();
  // The program's own port, and its connection, on the server's clock.
  ASSERT_TRUE(WaitFor([&] {
    if (ownPort.load() < 0 && clock->Has("^Quintavel[^:]*:Quintavel Output", true, false)) ownPort.store(clock->Now());
    if (connected.load() < 0 && clock->Has("^QvReturnDump:input$", false, true)) connected.store(clock->Now());
    return connected.load() >= 0;
  })) << "the program's output did not come back connected to its peer";
  EXPECT_TRUE(WaitFor([&] { return firstNote.load() >= 0; })) << "no note reached the new server";
  EXPECT_TRUE(qv::MidiOutStatusMessage(listed.Status(device)).empty())
      << qv::MidiOutStatusMessage(listed.Status(device));
  std::printf("the new server: its peer started at %.3f s; the program's port there at %.3f s, connected at "
              "%.3f s, the first note at %.3f s after the server's first cycle\n",
              dumpStarted, ownPort.load(), connected.load(), firstNote.load());
  EXPECT_GT(qv::JackMidiReturns(), returns);
  // Promised: half a second after the first cycle, or after the peer came. The bound leaves a
  // loaded machine room and still catches a port that never came back, or came only at a retry.
  EXPECT_LT(ownPort.load(), 0.5 + 2.5);
  EXPECT_LT(connected.load() - dumpStarted, 0.5 + 2.5);

  RtMidiOut sourceAgain(RtMidi::UNIX_JACK, "QvReturnSource");
  sourceAgain.openVirtualPort("out");
  heard.store(0);
  EXPECT_TRUE(WaitFor([&] {
    sourceAgain.sendMessage(&note);
    std::this_thread::sleep_for(20ms);
    return heard.load() > 0;
  })) << "the input heard nothing on the new server";
  stop.store(true);
  song.join();
  // The program's client leaves before its peers and the server end: jackd ending while a
  // client closes, or a peer that ends meanwhile, holds the client's close up to its timeout.
  input.Close(in);
  out.reset();
  EXPECT_TRUE(WaitFor([] { return !qv::JackMidiClientOpen(); }, 10s));
}

}  // namespace

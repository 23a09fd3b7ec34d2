#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

#include "audio/audio_messages.h"
#include "missing_resource.h"
#include "no_modules.h"
#include "audio/io/audio_engine.h"
#include "audio/stream_clock.h"
#include "synth_offline.h"

using namespace qvtest;

namespace {

TEST(SynthRender, NoteSoundsOneBufferAfterItWasSentAtItsOwnPlace) {
  qv::TEmbeddedSynth synth;
  ASSERT_EQ(qv::SynthMessage(synth.LoadError()), "") << "the General MIDI SoundFont is missing";
  for (int frame : {700, 701, 713, 760, 1500}) {
    qv::TEmbeddedSynth fresh;
    OfflineEngine offline(fresh);
    const std::uint8_t on[] = {0x90, 60, 127};
    fresh.Send(on, 3, TimeOfFrame(frame));
    const std::vector<float> out = offline.Render(8);
    const int onset = FirstSound(out);
    // FluidSynth starts a voice at its next 64-frame block: the onset lies within that step.
    EXPECT_GE(onset, frame + static_cast<int>(kBuffer)) << frame;
    EXPECT_LT(onset, frame + static_cast<int>(kBuffer) + 64) << frame;
  }
}

// On a live stream whose server asks for blocks smaller than the graph's buffer, a note sent as
// a block's callback runs sounds one server block later, on the synthesiser's 64-frame grid.
TEST(SynthRender, NoteSentNowSoundsOneServerBlockLater) {
  constexpr unsigned kGraphBuffer = 256;
  for (const unsigned block : {128u, 256u}) {
    SCOPED_TRACE(testing::Message() << "blocks of " << block);
    qv::TEmbeddedSynth synth;
    ASSERT_EQ(qv::SynthMessage(synth.LoadError()), "") << "the General MIDI SoundFont is missing";
    synth.BeginStream();
    qv::TStreamClock clock;
    clock.Reset(qv::TEmbeddedSynth::kSampleRate, kGraphBuffer);
    const double period = block * kNsPerFrame;
    double now = 1e9;
    std::uint64_t frame = 0;
    std::vector<float> left(block), right(block), heard;
    for (int k = 0; k < 640; ++k, frame += block, now += period) {
      clock.Update(frame, static_cast<std::int64_t>(now), block);
      if (k == 600) {
        const std::uint8_t on[] = {0x90, 60, 127};
        synth.Send(on, 3, static_cast<std::int64_t>(now));
      }
      synth.Render(left.data(), right.data(), static_cast<int>(block), clock.SendTimeOfFrame(frame), clock.NsPerFrame());
      if (k >= 600) heard.insert(heard.end(), left.begin(), left.end());
    }
    synth.EndStream();
    const int onset = FirstSound(heard);
    EXPECT_GE(onset, static_cast<int>(block));
    EXPECT_LT(onset, static_cast<int>(block) + 64);
  }
}

}  // namespace

namespace {

TEST(SynthRender, LateEventsSoundAtOnceAndMessagesBeforeTheStreamAreKept) {
  qv::TEmbeddedSynth synth;
  // No stream yet: the program change is applied at once, not lost.
  const std::uint8_t program[] = {0xC0, 0x00};
  synth.Send(program, 2, 0);
  OfflineEngine offline(synth);
  offline.Render(2);
  const std::uint8_t on[] = {0x90, 64, 100};
  synth.Send(on, 3, TimeOfFrame(0));  // due long before the window now being rendered
  const std::vector<float> out = offline.Render(2);
  const int onset = FirstSound(out);
  EXPECT_GE(onset, 0);
  EXPECT_LT(onset, 64);
}

TEST(SynthRender, NoteOffAfterTheStreamEndsIsNotLost) {
  qv::TEmbeddedSynth synth;
  qv::TAudioEngine engine(synth);
  engine.PrepareOffline(kBuffer);
  const std::uint8_t organ[] = {0xC0, 19};  // a sound that holds until its note-off
  synth.Send(organ, 2, 0);
  synth.BeginStream();
  const std::uint8_t on[] = {0x90, 60, 100};
  const std::uint8_t off[] = {0x80, 60, 0};
  synth.Send(on, 3, TimeOfFrame(0));
  synth.Send(off, 3, TimeOfFrame(1e9));  // far in the future: still queued when the stream ends
  std::vector<float> block(2 * kBuffer);
  engine.Process(block.data(), kBuffer, TimeOfFrame(0));
  synth.EndStream();
  // Rendering on: the note has been released, so the sound dies away instead of holding.
  engine.PrepareOffline(kBuffer);
  float last = 1;
  for (int k = 0; k < 400; ++k) {
    engine.Process(block.data(), kBuffer, TimeOfFrame(k * kBuffer));
    last = 0;
    for (float v : block) last = std::max(last, std::fabs(v));
  }
  EXPECT_LT(last, 1e-3f);
}

// With nothing sounding for a while (the tails died away) the synthesiser rests: its blocks are
// silence. A key pressed then sounds at its own place, as on a synthesiser that never rested.
TEST(SynthRender, RestsWhenNothingSoundsAndAKeyStillSoundsAtItsPlace) {
  qv::TEmbeddedSynth synth;
  ASSERT_EQ(qv::SynthMessage(synth.LoadError()), "") << "the General MIDI SoundFont is missing";
  OfflineEngine offline(synth);
  const std::uint8_t on[] = {0x90, 60, 120};
  const std::uint8_t off[] = {0x80, 60, 0};
  synth.Send(on, 3, TimeOfFrame(100));
  synth.Send(off, 3, TimeOfFrame(20000));
  const int rendered = 600;  // about 7 s: the note, its release and tails, then the rest
  const std::vector<float> before = offline.Render(rendered);
  ASSERT_GT(FirstSound(before), 0);
  const std::vector<float> rest(before.end() - 44100, before.end());
  EXPECT_EQ(FirstSound(rest), -1) << "the last second, long after the note ended, is not silence";

  const int frame = rendered * static_cast<int>(kBuffer) + 301;
  synth.Send(on, 3, TimeOfFrame(frame));
  const std::vector<float> after = offline.Render(8);
  const int onset = FirstSound(after) + rendered * static_cast<int>(kBuffer);
  EXPECT_GE(onset, frame + static_cast<int>(kBuffer));
  EXPECT_LT(onset, frame + static_cast<int>(kBuffer) + 64);
}

// The window's thread and the step timer send at once, without a lock between them: every note
// arrives, as many voices sound as when one thread sent them all.
TEST(SynthRender, SendsFromSeveralThreadsDuringAStreamAllSound) {
  auto voicesAfter = [](int threads) {
    qv::TEmbeddedSynth synth;
    const std::uint8_t organ[] = {0xC0, 19};
    synth.Send(organ, 2, 0);
    OfflineEngine offline(synth);
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t)
      senders.emplace_back([&synth, t, threads] {
        for (int key = 40 + t; key < 88; key += threads) {
          const std::uint8_t on[] = {0x90, static_cast<std::uint8_t>(key), 90};
          synth.Send(on, 3, TimeOfFrame(0));
        }
      });
    for (std::thread& s : senders) s.join();
    offline.Render(4);
    return synth.ActiveVoices();
  };
  const int one = voicesAfter(1);
  EXPECT_GE(one, 48);
  EXPECT_EQ(voicesAfter(3), one);
}

// The program's synthesiser loads its SoundFont in the background, once its window has shown:
// what is sent before the load ends, with or without a stream, is kept and sounds once it has.
TEST(SynthRender, MessagesSentWhileTheSoundFontLoadsAreKept) {
  using TLoad = qv::TEmbeddedSynth::TLoad;
  {
    qv::TEmbeddedSynth synth(qv::DefaultSoundFontPath(), TLoad::InBackground);
    const std::uint8_t organ[] = {0xC0, 19};  // holds until its note-off
    synth.Send(organ, 2, 0);                  // no stream yet
    ASSERT_EQ(qv::SynthMessage(synth.LoadError()), "") << "the General MIDI SoundFont is missing";
    OfflineEngine offline(synth);
    const std::uint8_t on[] = {0x90, 60, 100};
    synth.Send(on, 3, TimeOfFrame(0));
    const std::vector<float> out = offline.Render(200);
    // The organ program held: the note still sounds over four seconds later.
    float tail = 0;
    for (std::size_t i = out.size() - kBuffer; i < out.size(); ++i) tail = std::max(tail, std::fabs(out[i]));
    EXPECT_GT(tail, 1e-3f);
  }
  {
    qv::TEmbeddedSynth synth(qv::DefaultSoundFontPath(), TLoad::InBackground);
    OfflineEngine offline(synth);  // a stream from the start
    const std::uint8_t on[] = {0x90, 64, 100};
    synth.Send(on, 3, TimeOfFrame(0));
    std::vector<float> out;
    while (!synth.Loaded()) {
      const std::vector<float> part = offline.Render(1);
      // The load may end during the render: sound is a fault only while it has not ended after it.
      if (!synth.Loaded()) {
        EXPECT_EQ(FirstSound(part), -1) << "sound before the SoundFont loaded";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(qv::SynthMessage(synth.LoadError()), "");
    out = offline.Render(8);
    EXPECT_GE(FirstSound(out), 0) << "the note sent during the load was lost";
  }
  {
    // On request (the program's, at its window's first paint): nothing loads before it, and
    // what was played meanwhile sounds after.
    qv::TEmbeddedSynth synth(qv::DefaultSoundFontPath(), TLoad::OnRequest);
    OfflineEngine offline(synth);
    const std::uint8_t on[] = {0x90, 67, 100};
    synth.Send(on, 3, TimeOfFrame(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(synth.Loaded());
    EXPECT_EQ(FirstSound(offline.Render(4)), -1);
    synth.StartLoad();
    synth.StartLoad();  // once
    ASSERT_EQ(qv::SynthMessage(synth.LoadError()), "");
    EXPECT_GE(FirstSound(offline.Render(8)), 0) << "the note sent before the load was lost";
  }
  {
    // Asking for the load's outcome requests the load: no wait for ever.
    qv::TEmbeddedSynth synth("/nowhere/none.sf2", TLoad::OnRequest);
    EXPECT_EQ(qv::SynthMessage(synth.LoadError()), qv::SoundFontFailedMessage("/nowhere/none.sf2", "the file does not exist"));
  }
}

}  // namespace

#include <cstdlib>

#include "temp_dir.h"

namespace {

TEST(EmbeddedSynth, SoundFontComesFromTheEnvironmentAndAMissingOneIsReported) {
  ::setenv("QUINTAVEL_SOUNDFONT", "/nowhere/none.sf2", 1);
  EXPECT_EQ(qv::DefaultSoundFontPath(), "/nowhere/none.sf2");
  ::unsetenv("QUINTAVEL_SOUNDFONT");
  EXPECT_EQ(qv::DefaultSoundFontPath(), "/usr/share/sounds/sf2/default-GM.sf2");

  qvtest::TempDir dir;
  qvtest::WriteFile(dir / "text.sf2", "not a SoundFont");
  qvtest::WriteFile(dir / "cut.sf2", std::string("RIFF\x40\0\0\0sfbkLIST", 16));
  std::filesystem::create_directory(dir / "folder.sf2");
  const struct {
    std::string path, reason;
  } rows[] = {
      {"/nowhere/none.sf2", "the file does not exist"},
      {(dir / "folder.sf2").string(), "it is not a file"},
      {(dir / "text.sf2").string(), "it is not a SoundFont"},
      {(dir / "cut.sf2").string(), "it is damaged or not a SoundFont"},  // the library refuses it
  };
  for (const auto& row : rows) {
    qv::TEmbeddedSynth synth(row.path);
    EXPECT_EQ(qv::SynthMessage(synth.LoadError()), qv::SoundFontFailedMessage(row.path, row.reason)) << row.path;
  }
  EXPECT_EQ(
      qv::SoundFontFailedMessage("/a/b.sf2", "it is not a SoundFont"),
      "The SoundFont \"/a/b.sf2\" could not be loaded (it is not a SoundFont): MIDI output device 0 stays "
      "silent. Name another SoundFont in the environment variable QUINTAVEL_SOUNDFONT.");
  qv::TEmbeddedSynth bad((dir / "text.sf2").string());
  ASSERT_FALSE(qv::SynthMessage(bad.LoadError()).empty());
  // Still a device that takes messages, silently.
  const std::uint8_t on[] = {0x90, 60, 100};
  bad.Send(on, 3, 0);
}

// FluidSynth comes through the program's own module: without it the synthesiser says why and
// stays a silent device that takes every message.
TEST(EmbeddedSynth, WithoutItsLibraryModuleItSaysWhyAndStaysSilent) {
  std::unique_ptr<qv::TEmbeddedSynth> synth;
  {
    qvtest::NoModules none;
    synth = std::make_unique<qv::TEmbeddedSynth>();
  }
  EXPECT_EQ(qv::SynthMessage(synth->LoadError()), "The synthesiser could not be started: quintavel-fluidsynth.so was not found");
  const std::uint8_t on[] = {0x90, 60, 100};
  synth->Send(on, 3, 0);
  OfflineEngine engine(*synth);
  synth->Send(on, 3, TimeOfFrame(0));
  EXPECT_EQ(FirstSound(engine.Render(8)), -1);
}

// More notes at once than the library's default cap of 256 voices: every one sounds, none is
// stolen for another.
TEST(EmbeddedSynth, HoldsMoreThanTheLibraryDefaultVoices) {
  qv::TEmbeddedSynth synth;
  if (!qv::SynthMessage(synth.LoadError()).empty()) QV_SKIP_MISSING(qv::SynthMessage(synth.LoadError()));
  int notes = 0;
  for (int channel = 0; channel < 16; ++channel) {
    if (channel == 9) continue;
    for (int key = 40; key < 62; ++key, ++notes) {
      const std::uint8_t on[] = {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(key),
                                 100};
      synth.Send(on, 3, 0);
    }
  }
  std::vector<float> left(64), right(64);
  synth.Render(left.data(), right.data(), 64, 0, 1e9 / synth.SampleRate());
  ASSERT_GT(notes, 300);
  EXPECT_GE(synth.PeakVoices(), notes);
}

// A synthesiser made where a long-running program has freed memory full of infinities: with
// nothing played its first blocks are silence (the library's own: its reverb keeps a trace of
// 1e-8), not what its effects' buffers found in memory. Once such a block of the synthesiser
// muted track 0's block beside it through the output guard.
TEST(EmbeddedSynth, StartsSilentWhateverMemoryItIsGiven) {
  const auto silent = [](float x) { return std::fabs(x) < 1e-6f; };
  for (int round = 0; round < 4; ++round) {
    std::vector<float*> used;
    for (std::size_t size = 64; size < 200000; size = size * 5 / 4) {
      auto* p = static_cast<float*>(std::malloc(size * sizeof(float)));
      std::fill(p, p + size, -std::numeric_limits<float>::infinity());
      used.push_back(p);
    }
    for (float* p : used) std::free(p);
    qv::TEmbeddedSynth synth("");  // no SoundFont: nothing can sound
    std::vector<float> left(256), right(256);
    for (int block = 0; block < 4; ++block) {
      synth.Render(left.data(), right.data(), 256, 0, 1e9 / synth.SampleRate());
      const auto loud = std::find_if_not(left.begin(), left.end(), silent);
      ASSERT_EQ(loud, left.end()) << "round " << round << ", block " << block << ": " << *loud;
      ASSERT_TRUE(std::all_of(right.begin(), right.end(), silent)) << "round " << round << ", block " << block;
    }
  }
}

TEST(AudioEngineMix, SynthesiserAndPlayersShareOneStream) {
  qv::TEmbeddedSynth synth;
  OfflineEngine offline(synth);
  qvtest::TempDir dir;
  {
    // A one-frame click at full scale in a 10-frame file.
    std::vector<float> click(10, 0.0f);
    click[0] = 0.75f;
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open((dir / "click.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_writef_float(f, click.data(), 10);
    sf_close(f);
  }
  qv::TSamplePlayer& player = offline.Engine().Player(3);
  ASSERT_EQ(qv::SampleFileMessage(player.Load((dir / "click.wav").string())), "");
  player.StartAt(TimeOfFrame(300));
  const std::vector<float> out = offline.Render(3);
  EXPECT_EQ(FirstSound(out), 300 + static_cast<int>(kBuffer));
  EXPECT_FLOAT_EQ(out[300 + kBuffer], 0.75f);
}

}  // namespace

// A live event (a key played) against the song's events in the synthesiser's queue: the live one
// sounds at the head of the next block rendered, the song's keep their frames, and nothing
// overtakes an earlier event of its own channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_messages.h"
#include "audio/io/event_time.h"
#include "midi/io/midi_devices.h"
#include "midi/live_send.h"
#include "synth_offline.h"

using namespace qvtest;

namespace {

// The send time that places an event at frame `offset` of block `block` (counted from 0).
std::int64_t StampFor(int block, int offset) {
  return TimeOfFrame(static_cast<double>(block - 1) * kBuffer + offset);
}

// The first sound of block `block` onward, counted from that block's head (-1: none).
int OnsetFrom(const std::vector<float>& samples, int block) {
  const auto from = static_cast<std::size_t>(block) * kBuffer;
  if (samples.size() <= from) return -1;
  return FirstSound(std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(from), samples.end()));
}

float LoudestOfLastBlock(const std::vector<float>& samples) {
  float most = 0;
  for (std::size_t i = samples.size() - kBuffer; i < samples.size(); ++i)
    most = std::max(most, std::fabs(samples[i]));
  return most;
}

bool SoundFontThere() {
  qv::TEmbeddedSynth probe;
  return qv::SynthMessage(probe.LoadError()).empty();
}

TEST(LiveEvents, ALiveNoteSoundsAtTheNextBlocksHeadAndAStampedOneAtItsFrame) {
  ASSERT_TRUE(SoundFontThere()) << "the General MIDI SoundFont is missing";
  struct Case {
    int blocksBefore;  // rendered before the note is sent
    int offset;        // the frame of the next block its send time belongs to
  };
  for (const Case c : {Case{1, 200}, Case{1, 511}, Case{6, 200}, Case{6, 511}}) {
    for (const bool live : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << c.blocksBefore << " blocks, offset " << c.offset << (live ? ", live" : ""));
      qv::TEmbeddedSynth synth;
      OfflineEngine offline(synth);
      std::vector<float> out = offline.Render(c.blocksBefore);
      const std::uint8_t on[] = {0x90, 60, 127};
      synth.Send(on, 3, live ? qv::kStampNow : StampFor(c.blocksBefore, c.offset));
      const std::vector<float> after = offline.Render(3);
      const int onset = OnsetFrom(after, 0);
      // The synthesiser starts a voice on its 64-frame grid, which the blocks' heads lie on.
      const int from = live ? 0 : c.offset;
      EXPECT_GE(onset, from);
      EXPECT_LT(onset, from + 64);
    }
  }
}

// After the tails have died away the synthesiser rests (its blocks are silence without it); a
// live key wakes it at the head of the next block as well.
TEST(LiveEvents, ALiveNoteWakesARestingSynthesiserAtTheNextBlocksHead) {
  ASSERT_TRUE(SoundFontThere()) << "the General MIDI SoundFont is missing";
  qv::TEmbeddedSynth synth;
  OfflineEngine offline(synth);
  const std::uint8_t on[] = {0x90, 60, 127}, off[] = {0x80, 60, 0};
  synth.Send(on, 3, qv::kStampNow);
  synth.Send(off, 3, StampFor(20, 0));
  const std::vector<float> before = offline.Render(20 + 8 * 44100 / static_cast<int>(kBuffer));
  ASSERT_LT(FirstSound(before), 64);
  ASSERT_TRUE(synth.Idle()) << "the synthesiser did not come to rest";
  synth.Send(on, 3, qv::kStampNow);
  const int onset = FirstSound(offline.Render(2));
  EXPECT_GE(onset, 0);
  EXPECT_LT(onset, 64);
}

// What a scenario adds to another: rendered alike, the synthesiser's voices simply sum.
int OnsetOfDifference(const std::vector<float>& all, const std::vector<float>& part) {
  for (std::size_t i = 0; i < all.size(); ++i)
    if (std::fabs(all[i] - part[i]) > 1e-5f) return static_cast<int>(i);
  return -1;
}

TEST(LiveEvents, ALiveNoteGoesAheadOfOtherChannelsLaterEventsButNotAheadOfItsOwn) {
  ASSERT_TRUE(SoundFontThere()) << "the General MIDI SoundFont is missing";
  struct Case {
    std::string what;
    bool liveFirst;   // the live note sent before the song's, not after it
    int songBlock;    // the block (0: the next one) of the song's note on channel 1, at frame 300
    int liveChannel;  // 0-based
    int liveFrom;     // where the live note begins, from the next block's head
  };
  const std::vector<Case> cases = {
      {"ahead of another channel's note later in the block", false, 0, 1, 0},
      {"ahead of another channel's note in a later block", false, 1, 1, 0},
      {"behind its own channel's note, not ahead of it", false, 0, 0, 300},
      {"a song's note sent after it keeps its frame", true, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int songFrom = c.songBlock * static_cast<int>(kBuffer) + 300;
    const auto render = [&c](bool song, bool key) {
      qv::TEmbeddedSynth synth;
      OfflineEngine offline(synth);
      offline.Render(2);
      const std::uint8_t songOn[] = {0x90, 60, 127};
      const std::uint8_t keyOn[] = {static_cast<std::uint8_t>(0x90 | c.liveChannel), 72, 127};
      const auto sendSong = [&] {
        if (song) synth.Send(songOn, 3, StampFor(offline.Done() + c.songBlock, 300));
      };
      if (!c.liveFirst) sendSong();
      if (key) synth.Send(keyOn, 3, qv::kStampNow);
      if (c.liveFirst) sendSong();
      return offline.Render(4);
    };
    const std::vector<float> both = render(true, true), songAlone = render(true, false);
    const int liveOnset = OnsetOfDifference(both, songAlone);
    EXPECT_GE(liveOnset, c.liveFrom);
    EXPECT_LT(liveOnset, c.liveFrom + 64);
    const int songOnset = FirstSound(songAlone);
    EXPECT_GE(songOnset, songFrom);
    EXPECT_LT(songOnset, songFrom + 64);
    if (c.liveFrom == 0) {
      // The live note went ahead alone: what is left of the mix is the song's note at its frame.
      const std::vector<float> keyAlone = render(false, true);
      const std::vector<float> silence(songAlone.size());
      EXPECT_EQ(OnsetOfDifference(both, keyAlone), OnsetOfDifference(songAlone, silence));
    }
  }
}

// A key released while the song's note-on of that key waits in the queue: the note-off comes
// after it, so the note ends instead of holding for ever.
TEST(LiveEvents, ALiveNoteOffNeverComesBeforeTheSongsNoteOnOfItsKey) {
  ASSERT_TRUE(SoundFontThere()) << "the General MIDI SoundFont is missing";
  for (const int songBlock : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "the note-on in block " << songBlock << " ahead");
    qv::TEmbeddedSynth synth;
    const std::uint8_t organ[] = {0xC0, 19};  // holds until its note-off
    synth.Send(organ, 2, 0);
    OfflineEngine offline(synth);
    offline.Render(2);
    const std::uint8_t on[] = {0x90, 60, 100}, off[] = {0x80, 60, 0};
    synth.Send(on, 3, StampFor(offline.Done() + songBlock, 300));
    synth.Send(off, 3, qv::kStampNow);
    const std::vector<float> out = offline.Render(260);  // three seconds
    const int onset = FirstSound(out);
    EXPECT_GE(onset, songBlock * static_cast<int>(kBuffer) + 300);
    EXPECT_LT(onset, songBlock * static_cast<int>(kBuffer) + 364);
    EXPECT_LT(LoudestOfLastBlock(out), 1e-3f) << "the note-off came first: the note holds";
  }
}

// Device 0 as the window sends to it: what a thread sends inside a live scope is live, and only
// that. A controller of another channel due far ahead holds back every event queued behind it
// but a live one.
TEST(LiveEvents, DeviceZeroMarksTheSendsOfALiveScopeAndNoOthers) {
  ASSERT_TRUE(SoundFontThere()) << "the General MIDI SoundFont is missing";
  for (const bool live : {true, false}) {
    SCOPED_TRACE(live ? "live" : "not live");
    qv::TEmbeddedSynth synth;
    qv::TMidiOutputs outputs(qv::TMidiApi::Alsa, &synth);
    auto device0 = outputs.MidiOut(0);
    OfflineEngine offline(synth);
    offline.Render(3);
    const std::uint8_t later[] = {0xB1, 7, 100};
    synth.Send(later, 3, StampFor(offline.Done() + 100, 0));
    if (live) {
      const qv::TLiveSend scope;
      device0->SendNoteOn(1, 60, 127);
    } else {
      device0->SendNoteOn(1, 60, 127);
    }
    const int onset = FirstSound(offline.Render(3));
    if (live) {
      EXPECT_GE(onset, 0);
      EXPECT_LT(onset, 64);
    } else {
      EXPECT_EQ(onset, -1);
    }
  }
}

}  // namespace

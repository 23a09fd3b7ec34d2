#pragma once
// The song as timed events: what Play from the start sends, on an offline clock.
//
//   TExportEventSource source(song);            // plays a copy of the song
//   std::vector<TExportEvent> events;
//   for (std::int64_t untilUs = blockUs;; untilUs += blockUs) {
//     events.clear();
//     const bool more = source.Pull(untilUs, events);  // appends the events before untilUs
//     ...                                               // use this block's events
//     if (!more) break;
//   }
//
// - Times are microseconds from the press of Play (the first step sounds two step periods
//   later, as the timer's first tick only moves to step 1); FrameAt turns them into frames.
// - Beside its time each event has its place on the song's steps: the step it was sent in
//   (0: the first step played; Play's lead-in before it is steps -2 and -1) and how long after
//   that step's tick (a strum's later notes; 0 for the rest). A MIDI file is written from these.
// - First come the channel settings a loaded song has sent (Track 0, time 0), then every step
//   and strum tick as TSequencer decides and encodes it, then at EndUs() the Stop's silence
//   (Track 0): All Notes Off on every channel, every beat sample stopped.
// - Pull returns false once the Stop has been given; Ended() says the same.
// - A song without a repeat count would never stop by itself: it is played once through its
//   arrangement (as with a count of 1, with its stop delay) and OnceThrough() says so.
// - As Play does, a note track that takes notes by hand starts empty and the song plays once.
// - Memory is the sequencer's own state, whatever the song's length; a pull of a block gives
//   only that block's events.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "song/song_types.h"

namespace qv {

enum class TExportEventKind : std::uint8_t {
  Midi,         // Bytes[0..Length) to the MIDI output device
  SampleStart,  // beat track Track's sample from its frame 0
  SampleStop,   // beat track Track's sample stopped
};

struct TExportEvent {
  std::int64_t TimeUs = 0;
  std::int64_t Step = 0;          // the step it was sent in: 0 the first played, -2 the press
  std::int64_t StepOffsetUs = 0;  // how long after that step's tick
  TExportEventKind Kind = TExportEventKind::Midi;
  std::uint8_t Track = 0;   // 1..12: the track whose voice sent it; 0: the settings or the Stop
  std::uint8_t Length = 0;  // Midi: 1..3
  std::array<std::uint8_t, 3> Bytes{};
  int Channel() const { return (Bytes[0] & 0x0F) + 1; }  // Midi: 1..16
};

// The frame a time falls in, at `rate` frames a second.
std::int64_t FrameAt(std::int64_t timeUs, int rate);

class TExportEventSource {
 public:
  explicit TExportEventSource(const TProject& song);
  ~TExportEventSource();
  TExportEventSource(const TExportEventSource&) = delete;
  TExportEventSource& operator=(const TExportEventSource&) = delete;

  bool Pull(std::int64_t untilUs, std::vector<TExportEvent>& out);
  bool Ended() const;
  std::int64_t EndUs() const;  // the Stop: the song's length
  bool OnceThrough() const;
  int IntervalMs() const;               // the step period
  static constexpr int kLeadSteps = 2;  // the first step sounds this many periods after the press
  const TProject& Song() const;         // the copy that plays

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace qv

#pragma once
// Following a MIDI clock: what each message of a leader's clock asks of the song. The steps come
// at every sixth clock from a Start or a Continue (the first clock after it starts the song with
// its first step, so the start and its step are one wish),
// the tempo is the clocks' smoothed one, and a clock that has not come for more than a second
// has stopped: the song holds until it comes again.
#include <cstdint>

#include "sync/midi_clock.h"

namespace qv {

enum class EFollow { None, Start, Stop, Locate, Step, Tempo, Lost };

struct TFollow {
  EFollow What = EFollow::None;
  std::int64_t SongStep = 0;  // Start, Locate, Stop: where the song plays from
  std::int64_t AtNs = 0;      // Step (and a Start with its first step): when it sounds
  double Bpm = 0;             // Tempo
};

// Threads: the caller's (one at a time)
class TClockFollow {
 public:
  // One message of the leader's input, heard at atNs. At most one wish each; a clock that is a
  // step and a new tempo at once gives the step, the tempo at the next clock.
  TFollow Message(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::int64_t atNs);
  // Asked now and then: Lost once when a running clock stopped (more than a second).
  TFollow Check(std::int64_t nowNs);
  bool Running() const { return running_; }
  double Bpm() const { return tempo_.Bpm(); }

 private:
  TClockTempo tempo_;
  bool running_ = false;  // between Start or Continue and Stop
  bool lost_ = false;     // the stop of its clock was told
  std::int64_t clocks_ = 0;    // since Start or Continue
  std::int64_t position_ = 0;  // the song step of the next clock's step
  double shownBpm_ = 0;        // the tempo last told
  bool tempoDue_ = false;
  std::int64_t heardNs_ = 0;  // the latest clock, Start or Continue
};

}  // namespace qv

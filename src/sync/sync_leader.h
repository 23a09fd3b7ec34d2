#pragma once
// Playing in time with other programs: who leads the song's time, and what the song tells those
// that follow it.
//
// A place in the song is counted in steps from the top of the song as it plays: the
// arrangement's slot (0-based) x 16 + the box's step (0..15). A box is a bar of 4/4, four steps a
// beat, so the tempo in beats a minute is 15000 / the step's milliseconds. Times are on the
// steady clock (SteadyNowNs, platform/steady_clock_ns.h), which the engine's stream clock turns
// into the frame where a thing sounds: everything sent for sync is computed from that one clock.
#include <cstdint>
#include <functional>
#include <string>

namespace qv {

constexpr int kSyncStepsPerBox = 16;
constexpr int kSyncStepsPerBeat = 4;
constexpr int kSyncBeatsPerBox = kSyncStepsPerBox / kSyncStepsPerBeat;

// Runs a call on the GUI thread (queued), from any thread: how a leader's own thread reaches the
// song.
using TPostToGui = std::function<void(std::function<void()>)>;

// In the order of the Properties list CBoxSync.
enum class ESyncLeader { Quintavel, MidiClock, JackTransport, AbletonLink };

struct TSyncSettings {
  ESyncLeader Leader = ESyncLeader::Quintavel;
  std::string ClockInput;   // the MIDI input a MIDI clock leader sends on
  bool ClockOut = false;    // CkBoxClockOut: MIDI clock out
  bool JackMaster = false;  // CkBoxJackMaster: the JACK timebase master
  friend bool operator==(const TSyncSettings&, const TSyncSettings&) = default;
};

// What a leader outside the program asks of the song.
// Threads: GUI (every call: a leader's own thread posts to the GUI thread first)
class ISongFollower {
 public:
  virtual ~ISongFollower() = default;
  // Play from songStep (0: the top); its first step sounds at atNs (0: as soon as it can).
  virtual void LeaderStart(std::int64_t songStep, std::int64_t atNs) = 0;
  // Stop; keepPlace: as Pause, the next start goes on from where it stopped.
  virtual void LeaderStop(bool keepPlace) = 0;
  // Move to songStep; a playing song plays on from there.
  virtual void LeaderLocate(std::int64_t songStep) = 0;
  // The song's tempo follows the leader's.
  virtual void LeaderTempo(double bpm) = 0;
  // A leader whose clock gives the steps (MIDI clock): the song's next step, due at atNs. While
  // such a leader leads, the song's own step timer does not run.
  virtual void LeaderStep(std::int64_t atNs) = 0;
  // News for the status line (a clock that stopped, a peer found or lost).
  virtual void LeaderNews(const std::string& text) = 0;
};

// What the song tells those that follow it (MIDI clock out, the JACK transport it moves, Link).
// Threads: GUI, step timer; a follower does what may wait on its own thread
class ISongListener {
 public:
  virtual ~ISongListener() = default;
  // The song plays from songStep; its first step sounds at atNs. fromTop: a start from the top
  // (Play after Stop), else a Continue after a Pause or a move.
  virtual void SongStarted(std::int64_t songStep, std::int64_t atNs, bool fromTop) = 0;
  // A step sounds at atNs (its place songStep): the followers keep their clocks on the song's.
  virtual void SongStep(std::int64_t songStep, std::int64_t atNs) = 0;
  // Stop (paused: Pause, the place kept).
  virtual void SongStopped(bool paused) = 0;
  // The song's tempo, in beats a minute (15000 / the step's milliseconds).
  virtual void SongTempo(double bpm) = 0;
};

}  // namespace qv

#pragma once
// One of track 0's players: a streamed file, played, paused, stopped and positioned through
// atomics. The audio thread never waits; the file itself is swapped by the GUI thread through
// the graph's handoff.
#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/io/audio_stream.h"

namespace qv {

class TAudioHandoff;

class TFilePlayer {
 public:
  explicit TFilePlayer(TAudioHandoff& handoff) : handoff_(handoff) {}

  // Threads: GUI
  // The file it plays (null: none), stopped at its start.
  void SetFile(std::shared_ptr<TAudioStream> file);
  const std::shared_ptr<TAudioStream>& File() const { return file_; }
  bool HoldsFile() const { return data_.load() != nullptr; }  // any thread reads it

  // Threads: any
  // From where it stands (its start after Stop or the end). A device stream starts it at the
  // frame where the song's events of this moment sound, so the two start together whatever
  // the stream's blocks; offline it starts with the next block.
  void Play();
  void PlayAt(std::int64_t timeNs);  // the same, sent at timeNs on the send clock
  void Pause();  // keeps the position
  void Stop();   // back to the start
  bool Playing() const { return state_.load() == kPlaying; }
  bool Paused() const { return state_.load() == kPaused; }
  // Positions in frames of the file, exact while file and stream rates agree.
  std::int64_t PositionFrames() const;
  // The file's frame count; 0 while it is being counted.
  std::int64_t LengthFrames() const;
  bool LengthKnown() const { return file_ && file_->FileFrames() >= 0; }
  // To a frame of the file; while the file is being counted, no further than the count has come.
  void Seek(std::int64_t fileFrame);
  // Threads: audio callback
  // A started play moves on by frames of the stream (back, when negative).
  void Follow(std::int64_t frames);
  // True once after the player ran to the end of its file.
  bool TakeEnded() { return ended_.exchange(false); }

  // Offline rendering waits for the file's reader instead of playing silence.
  void SetOffline(bool offline) { offline_.store(offline); }
  // Threads: audio callback
  // Writes frames (zeros when not playing) to left and right; the block's window
  // starts at windowStartNs on the send clock.
  void Render(float* left, float* right, int frames, std::int64_t windowStartNs, double nsPerFrame);

 private:
  static constexpr int kStopped = 0, kPlaying = 1, kPaused = 2;

  TAudioHandoff& handoff_;
  std::shared_ptr<TAudioStream> file_;  // GUI thread's owner
  std::atomic<TAudioStream*> data_{nullptr};
  std::atomic<int> state_{kStopped};
  std::atomic<std::int64_t> seek_{-1};     // stream frame to go to, -1 none
  std::atomic<std::int64_t> position_{0};  // stream frames, written by the audio thread
  std::atomic<bool> atEnd_{false};         // the position is the file's end
  std::atomic<bool> ended_{false};
  std::atomic<bool> offline_{false};
  std::atomic<std::int64_t> playAtNs_{0};  // the send time of the last Play; 0 once started
};

}  // namespace qv

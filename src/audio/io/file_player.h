#pragma once
// One of track 0's players: a decoded file in memory, played, paused, stopped and positioned
// through atomics. The audio thread never waits; the file itself is swapped by the GUI thread
// through the graph's handoff.
#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/io/audio_decoder.h"

namespace qv {

class TAudioHandoff;

class TFilePlayer {
 public:
  explicit TFilePlayer(TAudioHandoff& handoff) : handoff_(handoff) {}

  // GUI thread: the file it plays (null: none), stopped at its start.
  void SetFile(std::shared_ptr<const TDecodedAudio> file);
  const std::shared_ptr<const TDecodedAudio>& File() const { return file_; }
  bool HoldsFile() const { return data_.load() != nullptr; }  // any thread

  // Any thread.
  void Play();   // from where it stands (its start after Stop or the end)
  void Pause();  // keeps the position
  void Stop();   // back to the start
  bool Playing() const { return state_.load() == kPlaying; }
  bool Paused() const { return state_.load() == kPaused; }
  // Positions in frames of the file, exact while file and stream rates agree.
  std::int64_t PositionFrames() const;
  std::int64_t LengthFrames() const { return file_ ? file_->fileFrames : 0; }
  void Seek(std::int64_t fileFrame);
  // True once after the player ran to the end of its file.
  bool TakeEnded() { return ended_.exchange(false); }

  // Audio thread: writes frames (zeros when not playing) to left and right.
  void Render(float* left, float* right, int frames);

 private:
  static constexpr int kStopped = 0, kPlaying = 1, kPaused = 2;
  std::int64_t ToFileFrames(std::int64_t streamFrames) const;

  TAudioHandoff& handoff_;
  std::shared_ptr<const TDecodedAudio> file_;  // GUI thread's owner
  std::atomic<const TDecodedAudio*> data_{nullptr};
  std::atomic<int> state_{kStopped};
  std::atomic<std::int64_t> seek_{-1};     // stream frame to go to, -1 none
  std::atomic<std::int64_t> position_{0};  // stream frames, written by the audio thread
  std::atomic<bool> ended_{false};
};

}  // namespace qv

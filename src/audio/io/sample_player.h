#pragma once
// A beat-track sample player: one WAV file in memory, started from its first frame at the
// sample its start was asked for (stamped like MIDI events), mixed into the engine's stream.
// The audio thread reads the sample through a hazard pointer and never locks or allocates.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/sample_file_error.h"
#include "midi/io/mpsc_queue.h"

namespace qv {

struct TSampleData {
  std::string path;
  double sampleRate = 0;
  std::size_t frames = 0;
  std::vector<float> left, right;
};

// Threads: any
// Reads a sound file with libsndfile into two channels (a mono file feeds both). None on
// success, else why not.
TSampleFileError LoadSampleFile(const std::string& path, TSampleData& data);

// Threads: GUI (Load), any (the commands), audio callback (Render, Quiet)
class TSamplePlayer {
  enum class ECommand : std::uint8_t { Start, Stop, Pause, Resume };

 public:
  TSamplePlayer() = default;
  ~TSamplePlayer();
  TSamplePlayer(const TSamplePlayer&) = delete;
  TSamplePlayer& operator=(const TSamplePlayer&) = delete;

  // GUI thread. None on success, else why not; a failed load keeps the previous file.
  TSampleFileError Load(const std::string& path);
  void Unload();
  std::string FileName() const;

  // Any thread; stamped with the monotonic time of the call, or with the time given (a step
  // timer's deadline, so its jitter does not reach the sound).
  void Start();
  void Stop();
  void StartAt(std::int64_t timeNs) { Post(ECommand::Start, timeNs); }
  void StopAt(std::int64_t timeNs) { Post(ECommand::Stop, timeNs); }
  // Pause halts a playing sample where it stands; Resume goes on from there. Resume does
  // nothing to a player that was not paused while it played.
  void Pause();
  void Resume();
  void PauseAt(std::int64_t timeNs) { Post(ECommand::Pause, timeNs); }
  void ResumeAt(std::int64_t timeNs) { Post(ECommand::Resume, timeNs); }
  void SetVolume(float coefficient) { volume_.store(coefficient); }
  void SetMute(bool mute) { mute_.store(mute); }
  float Volume() const { return volume_.load(); }
  bool Muted() const { return mute_.load(); }
  bool Playing() const { return playing_.load(); }

  // Audio thread: adds the player's sound to left and right.
  void Render(float* left, float* right, int frames, std::int64_t windowStartNs, double nsPerFrame,
              double outputRate);
  // Audio thread: nothing plays and no command waits.
  bool Quiet() const { return !running_ && !commands_.Front(); }
  // The engine, while no stream runs: drops commands nobody rendered.
  void ResetCommands();

 private:
  struct TCommand {
    std::int64_t timeNs = 0;
    ECommand kind = ECommand::Stop;
  };
  void Post(ECommand kind, std::int64_t timeNs);
  void Apply(ECommand kind, const TSampleData* data);
  void Swap(TSampleData* next);
  void Advance(float* left, float* right, int from, int to, const TSampleData& data, double step, float gain);

  std::atomic<TSampleData*> data_{nullptr};
  std::atomic<TSampleData*> inUse_{nullptr};
  TMpscQueue<TCommand, 256> commands_;  // any thread posts; the audio thread consumes
  std::atomic<float> volume_{1.0f};
  std::atomic<bool> mute_{false};
  std::atomic<bool> playing_{false};
  // Audio-thread state.
  const TSampleData* current_ = nullptr;
  double position_ = 0;
  bool running_ = false;
  bool paused_ = false;
};

}  // namespace qv

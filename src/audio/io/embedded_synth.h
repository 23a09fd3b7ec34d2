#pragma once
// The embedded General MIDI synthesiser (FluidSynth), MIDI output device 0. Messages are stamped
// with the monotonic time they were sent; while an audio stream renders the synthesiser they go
// to the audio thread through a lock-free queue, from any thread, and sound at their own sample,
// in the next block the server asks for. A live event, stamped kStampNow (event_time.h), sounds
// at the head of the next block rendered, ahead of the song's events still to come but never
// ahead of an earlier event of its own channel. Without a stream they are applied at once, so
// programs and controllers set before the audio starts are kept. The SoundFont can load in the
// background: what is sent meanwhile is kept and applied once it has loaded.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/synth_error.h"
#include "midi/io/mpsc_queue.h"

struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace qv {

struct TFluidApi;

// Threads: any
// /usr/share/sounds/sf2/default-GM.sf2, or QUINTAVEL_SOUNDFONT when it is set.
std::string DefaultSoundFontPath();

// Why the file at path cannot be a SoundFont; None when it may be one.
TSynthError SoundFontProblem(const std::string& path);

struct TTimedMidiEvent {
  static constexpr std::size_t kMaxBytes = 30;
  std::int64_t timeNs = 0;
  std::uint8_t length = 0;
  std::uint8_t bytes[kMaxBytes] = {};
};

// Threads: GUI (making it, StartLoad, the stream's begin and end), synthesiser loader (the
// load), any (Send), audio callback (Render, Idle)
class TEmbeddedSynth {
 public:
  static constexpr double kSampleRate = 44100.0;

  // OnRequest: in the background, once StartLoad is called (or LoadError asked).
  enum class TLoad { Now, InBackground, OnRequest };
  // rate: the device's rate; an export renders at the rate it writes (44,100 or 48,000 Hz).
  // beforeSoundFont: called by the load once the synthesiser is made, before it reads the
  // SoundFont (the export's parts wait there for the first part's font).
  explicit TEmbeddedSynth(const std::string& soundFontPath = DefaultSoundFontPath(), TLoad load = TLoad::Now,
                          double rate = kSampleRate, const std::function<void()>& beforeSoundFont = {});
  void StartLoad();  // any thread; once
  ~TEmbeddedSynth();
  TEmbeddedSynth(const TEmbeddedSynth&) = delete;
  TEmbeddedSynth& operator=(const TEmbeddedSynth&) = delete;

  // None when the SoundFont loaded; otherwise why it did not (the synthesiser is then silent).
  // Waits for a load in the background to end.
  const TSynthError& LoadError();
  bool Loaded() const { return ready_.load(std::memory_order_acquire); }  // loaded or failed
  double SampleRate() const { return rate_; }

  // Any thread; takes no lock while a stream runs. One message (a
  // system-exclusive message longer than kMaxBytes is ignored); timeNs: its send time, or
  // kStampNow for a live one.
  void Send(const std::uint8_t* bytes, std::size_t length, std::int64_t timeNs);
  std::uint64_t DroppedEvents() const { return dropped_.load(); }
  // The most voices that sounded at once since the synthesiser was made (read at each render).
  int PeakVoices() const { return peakVoices_.load(); }
  int ActiveVoices() const { return activeVoices_.load(); }  // at the end of the last render
  static constexpr int kPolyphony = 1024;  // a full song stays well below: no voice is stolen

  // The audio engine, around the life of its stream.
  void BeginStream();
  void EndStream();

  // Audio thread: renders frames into left and right (overwriting them); the window starts at
  // windowStartNs on the send clock. Events due before the window sound at its first sample.
  void Render(float* left, float* right, int frames, std::int64_t windowStartNs, double nsPerFrame);
  // Audio thread: nothing sounds, no tail rings and nothing is queued.
  bool Idle() const { return (idle_ || !synth_) && held_.empty() && !queue_.Front(); }

 private:
  void Apply(const std::uint8_t* bytes, std::size_t length);
  // Audio thread (or the stream's end): moves what was sent from the queue to held_, in order.
  void TakeQueued();
  // Audio thread: applies the held live events that no earlier event of their channel holds back;
  // true when there were any.
  bool ApplyLiveAhead();
  void Load(const std::string& soundFontPath, const std::function<void()>& beforeSoundFont);

  const TFluidApi* fluid_ = nullptr;  // the library's calls, from its module
  _fluid_hashtable_t* settings_ = nullptr;
  _fluid_synth_t* synth_ = nullptr;
  TSynthError loadError_;  // written before ready_
  std::atomic<bool> ready_{false};  // the SoundFont's load has ended: the synthesiser may be used
  std::string soundFontPath_;
  double rate_ = kSampleRate;
  std::once_flag loadStarted_;
  std::thread loader_;
  // Taken only without a stream or before the load ended; never by the audio thread.
  std::mutex sendMutex_;
  std::vector<TTimedMidiEvent> pending_;  // sent before the load ended, without a stream
  std::atomic<bool> streaming_{false};
  std::atomic<int> sending_{0};  // pushes under way: a stream's end waits for them
  TMpscQueue<TTimedMidiEvent, 4096> queue_;
  // Audio thread: taken from the queue, not yet applied (the song's events of later blocks, and
  // the live ones behind them on their channel). Reserved once; never grows.
  static constexpr std::size_t kHeldEvents = 1024;
  std::vector<TTimedMidiEvent> held_;
  std::size_t liveHeld_ = 0;  // the live events among them
  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<int> peakVoices_{0};
  std::atomic<int> activeVoices_{0};
  // Audio thread: frames rendered since the last voice ended; idle_ once the tails are gone.
  long idleAfterFrames_ = static_cast<long>(3 * kSampleRate);
  long quietFrames_ = 0;
  bool idle_ = false;
};

// The process-wide synthesiser behind MIDI output device 0, created at first use; its SoundFont
// loads in the background from then on, or from EmbeddedSynth().StartLoad() when
// DeferEmbeddedSynthLoad() came first. The program defers it to its window's first paint: the
// load's threads took the processor from the window's start.
TEmbeddedSynth& EmbeddedSynth();
void DeferEmbeddedSynthLoad();

}  // namespace qv

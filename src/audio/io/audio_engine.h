#pragma once
// The program's audio graph and its output stream: the embedded synthesiser, the beat-track
// sample players and track 0 (the opened audio file's chain) rendered into one device stream. Events are
// placed at their own sample, in the next block the server asks for; the audio thread never allocates or locks.
//
// The graph renders in the server's callback. A thread of the engine's own rests the stream
// while nothing has sounded for a few seconds; whatever may start a sound wakes it (see
// AudioWake). That thread can also render a block ahead of the server's request, so that the
// callback only copies (SetRenderAhead; measured in bench/, not better here: off).
//
// The engine's state is one value, EEngineState (engine_state.h): Stopped, Opening, Filling,
// Flowing, Resting, held in state_ and moved only along its table; who moves it is said there.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine_error.h"
#include "audio/delay_line.h"
#include "audio/io/audio_handoff.h"
#include "audio/io/callback_trace.h"
#include "audio/io/engine_state.h"
#include "audio/io/sample_ring.h"
#include "platform/spsc_queue.h"
#include "soundserver/io/device_stream.h"
#include "audio/io/embedded_synth.h"
#include "audio/io/sample_player.h"
#include "audio/io/track0_chain.h"
#include "audio/output_latency.h"
#include "audio/stream_clock.h"
#include "effects/effect_host.h"

namespace qv {

// Threads: export (Render); the renderer's own threads behind it
// The synthesiser's share of an offline block when another than the engine's own renders it
// (the export's, on several cores): as TEmbeddedSynth::Render, overwriting left and right.
class IOfflineSynth {
 public:
  virtual ~IOfflineSynth() = default;
  virtual void Render(float* left, float* right, int frames, std::int64_t windowStartNs, double nsPerFrame) = 0;
};

class TAudioEngine {
 public:
  static constexpr int kPlayers = 16;
  // The graph's block: the server asks for blocks of any size; the graph renders them in pieces
  // of at most one block. Events are placed by the largest block the server asked for lately,
  // so they sound in the next block it asks for. What the server holds behind the callback is
  // the output latency (output_latency.h): Automatic starts at the least the server offers and
  // rises a step when the stream keeps running dry.
  static constexpr unsigned kOutputBufferFrames = 256;
  static constexpr unsigned kDeviceBuffers = 4;
  static constexpr unsigned kAheadBuffers = 1;
  // Silence that long, with nothing playing or due, rests the stream.
  static constexpr double kRestAfterSeconds = 4.0;

  // Threads: GUI; the end joins the engine's threads
  explicit TAudioEngine(TEmbeddedSynth& synth);
  ~TAudioEngine();
  TAudioEngine(const TAudioEngine&) = delete;
  TAudioEngine& operator=(const TAudioEngine&) = delete;

  // Threads: any, engine switcher; one at a time (the start lock). They wait on the sound
  // server: the window asks through RequestStart.
  // Opens and starts a stream on the output device of that name ("" = the default output).
  // None on success, else why not. A running stream is stopped first.
  TEngineError Start(const std::string& outputDeviceName = "", unsigned bufferFrames = kOutputBufferFrames);
  // Stops and closes the stream; its thread has ended when this returns.
  void Stop();
  // The stream again on another output device; every player keeps its file and position.
  TEngineError Restart(const std::string& outputDeviceName);

  // Threads: any; never waits on the sound server
  // Restart on the engine's own thread, so that a sound server that does not answer holds
  // nobody who asks: the stream opens on the first of devices that opens ("" = the
  // default output). The request's number; one still waiting when the next comes, or when Stop
  // comes, is dropped.
  std::uint64_t RequestStart(std::vector<std::string> devices);
  struct TStartResult {
    int opened = -1;    // the index in devices of the one that plays; -1: none
    TEngineError error;  // why the first of them did not open
    // Dropped while it waited, or another request ended after it: what it opened is gone.
    bool superseded = false;
  };
  // That request's end; nothing while it waits or runs.
  std::optional<TStartResult> StartResult(std::uint64_t request) const;
  // Told each time requests have ended (StartResult has the news then), on the thread that
  // ended them: the switcher's, or the caller of Stop. One listener; null: none.
  void OnStartEnded(std::function<void()> tell);
  // A request waits or runs.
  bool Switching() const { return doneUpTo_.load() < requested_.load(); }
  // The engine's state now.
  EEngineState State() const { return state_.Now(); }
  // A stream is open and started (Filling, Flowing or Resting).
  bool Running() const { return StreamRuns(state_.Now()); }

  // Threads: GUI; before Start
  // Before Start: render a block ahead on the engine's thread, the callback rendering only
  // what is not ready (benchmarks compare both ways). The stream rests either way.
  void SetRenderAhead(bool on) { renderAheadWanted_ = on; }
  // The output latency's choice: Automatic (0) or fixed frames; the next open takes it.
  void SetLatencyChoice(unsigned frames);
  unsigned LatencyChoice() const;
  // The latency the stream opened with (frames; 0 before the first open), and how often
  // Automatic has raised it since its choice was made: the stream's next open (the window's,
  // which holds the song and the players over it) takes the raised one.
  unsigned LatencyInForce() const { return latencyInForce_.load(std::memory_order_relaxed); }
  int LatencyRaises() const { return latencyRaises_.load(std::memory_order_relaxed); }
  // Callbacks that came after the server's buffer had run dry (the gap since the one before
  // was longer than the latency in force).
  std::uint64_t Underruns() const { return underruns_.load(std::memory_order_relaxed); }
  // Tests: the next callbacks, this many, each return later than the server's buffer lasts
  // (not so late as a stall), so that the stream runs dry as on a machine that cannot keep up.
  void DelayCallbacksForTest(int callbacks) { delaysWanted_.store(callbacks, std::memory_order_relaxed); }

  // Threads: GUI; before Start
  // Before Start: the silence that rests the stream (tests shorten it).
  void SetRestAfter(double seconds) { restAfterSeconds_ = seconds; }
  bool RenderAhead() const { return renderAhead_; }

  // Threads: any
  // The stream rests while nothing sounds (Resting); how often it has.
  bool Resting() const { return state_.Now() == EEngineState::Resting; }
  std::uint64_t Rests() const { return rests_.load(std::memory_order_relaxed); }
  // The device or the sound server reported an error on the running stream (the device
  // stream's state, not the engine's: the engine stays Running until it is stopped).
  bool StreamFailed() const { return stream_.Failed(); }
  // Where the device stream's own life stands (stream_life.h): Released while it rests on JACK.
  EStreamLife StreamLife() const { return stream_.Life(); }
  // The server plays the stream (Flowing), not only fills its buffer. A server may hold a
  // new stream back for a while after its first callback (an idle PulseAudio sink waits up to
  // two seconds): whatever starts now is heard at once and in step. Without a stream (offline)
  // there is nothing to wait for.
  // A resting stream is woken by the question and plays again shortly; a stream that is being
  // opened does not flow yet.
  bool Flowing() const;

  // Threads: GUI; while the audio callback renders (parameters are atomics, commands lock-free
  // queues)
  TSamplePlayer& Player(int index) { return players_.at(index); }
  TTrack0Chain& Track0() { return track0_; }
  // The insert between mixer 0 and the equaliser (see TTrack0Chain::SetInsert).
  bool SetInsert(EInsertMode mode, std::shared_ptr<IEffectHost> host);
  // Releases what the audio thread has let go of since the last swap.
  void CollectReleased() {
    track0_.CollectFaded();
    handoff_.Collect();
  }
  TEmbeddedSynth& Synth() { return synth_; }
  // Every path but an effect's (the synthesiser, the beat players, track 0's dry
  // signal) is delayed by this many frames, so they sound with the effect's output. Set while
  // no sound plays (an effect's load, Stop); the audio thread takes it at its next block.
  void SetLatencyCompensation(unsigned frames) { compensationWanted_.store(frames); }
  unsigned LatencyCompensation() const { return compensationWanted_.load(); }

  // Threads: any
  double SampleRate() const { return sampleRate_; }
  unsigned BufferFrames() const { return bufferFrames_; }
  std::string DeviceName() const;
  // The server's name of the device the stream plays to now (the server moves a stream whose
  // device went away); empty when not known.
  std::string DeviceIdNow() const { return stream_.CurrentDeviceId(); }
  std::uint64_t Callbacks() const { return callbacks_.load(); }
  // Callbacks that came more than one buffer period later than due (the device's or the
  // machine's hiccups; a benchmark compares them with a bare stream's).
  std::uint64_t LateCallbacks() const { return lateCallbacks_.load(std::memory_order_relaxed); }
  // How often the stream's clock has started its line anew (the start's burst, stalls).
  int ClockRestarts() const { return clockRestarts_.load(std::memory_order_relaxed); }
  // How often the device's timing moved later at once (a sound server that ran dry).
  int ClockSteps() const { return clockSteps_.load(std::memory_order_relaxed); }
  // The send time up to which the graph has rendered (0 before any render). A song
  // that went on past it after the stream ended is ahead of the audio file by the difference.
  std::int64_t RenderedToNs() const { return renderedToNs_.load(std::memory_order_relaxed); }
  // The device's own buffering as the stream reports it (frames; 0 when not running).
  long StreamLatencyFrames() const;
  // Frames between the graph's render and the server's buffer (the render ahead).
  unsigned AheadFrames() const { return renderAhead_ ? aheadFrames_ : 0; }
  // The callbacks of the running (or last) stream, for benchmarks.
  const TCallbackTrace& Trace() const { return trace_; }

  // Threads: audio callback; offline (tests, benchmarks, export): any one thread while Stopped
  // Renders frames of interleaved stereo at the stream time nowNs.
  void Process(float* interleaved, unsigned frames, std::int64_t nowNs);
  // Prepares Process without a device (tests and benchmarks).
  void PrepareOffline(unsigned bufferFrames);
  // Offline: the next frames through exactly the callback's code, on a clock that advances by
  // the frames rendered (after PrepareOffline, while no stream runs). Its line is the nominal
  // rate's from PrepareOffline on, so where each frame's window starts is known ahead.
  void RenderOffline(float* interleaved, unsigned frames);
  std::int64_t OfflineNowNs() const;
  // Offline, after PrepareOffline: the send time where the window of the frame starts, and the
  // clock's rate, as RenderOffline gives them to the synthesiser.
  std::int64_t OfflineWindowNs(std::uint64_t frame) const { return clock_.SendTimeOfFrame(frame); }
  double OfflineNsPerFrame() const { return clock_.NsPerFrame(); }
  // Offline, while no stream runs: the synthesiser's share comes from synth (null: the engine's
  // own). The engine's own still gives the rate.
  void SetOfflineSynth(IOfflineSynth* synth) { offlineSynth_ = synth; }

 private:
  void Prepare(unsigned bufferFrames);
  // Start and Stop under startMutex_.
  TEngineError StartLocked(const std::string& outputDeviceName, unsigned bufferFrames);
  // StartLocked's open and start, in Opening.
  TEngineError OpenLocked(const std::string& outputDeviceName, unsigned bufferFrames);
  // A device stream renders (not an offline render, which runs while Stopped).
  bool Live() const { return state_.Now() != EEngineState::Stopped; }
  void StopLocked();
  void SwitchLoop();
  // The feeder: the underruns counted since it last looked, each told to the latency's rule.
  void NoteUnderruns();
  static void Callback(void* user, const float* input, float* output, unsigned frames);
  // Both under the render token (rendering_): the frames of the stream from framesDone_ on.
  void RenderFrames(float* interleaved, unsigned frames);
  void TakeTimings();
  void UpdateClock(std::uint64_t frame, std::int64_t nowNs, unsigned frames);
  // A stream position of the callback and the time it came, for the clock.
  struct TTiming {
    std::uint64_t frame = 0;
    std::int64_t nowNs = 0;
    unsigned frames = 0;
  };
  void StartFeeder();
  void StopFeeder();
  void FeederLoop();
  // The feeder: pauses the stream until a poke after seen, then starts it again.
  void Rest(std::uint32_t seen);
  // Audio side, after each rendered piece: whether the graph is silent and nothing is due.
  void NoteSilence(const float* interleaved, unsigned frames, std::uint32_t wakeSeen);

  TEmbeddedSynth& synth_;
  IOfflineSynth* offlineSynth_ = nullptr;
  // The engine's state (see engine_state.h); moved only by Become, read by any thread.
  TEngineState state_{EEngineState::Stopped};
  // Moves state_; a move its table refuses is a fault of the engine's (asserted).
  void Become(EEngineState to, EEngineState* was = nullptr);
  TAudioHandoff handoff_{&state_};
  std::array<TSamplePlayer, kPlayers> players_;
  TTrack0Chain track0_{handoff_};
  std::int64_t offlineStartNs_ = 1'000'000'000;
  TDeviceStream stream_;
  // Stream frames the server takes before it needs to play any (written while no callback runs).
  std::atomic<std::uint64_t> flowingAfter_{0};
  std::atomic<std::uint64_t> lateCallbacks_{0};
  std::int64_t lastCallbackNs_ = 0;  // audio thread
  unsigned lastFrames_ = 0;          // audio thread
  std::atomic<unsigned> compensationWanted_{0};
  unsigned compensationApplied_ = 0;  // audio thread
  TDelayLine songDelay_;
  std::atomic<std::uint64_t> callbacks_{0};
  std::atomic<int> clockRestarts_{0};
  std::atomic<int> clockSteps_{0};
  bool priorityRaised_ = false;  // audio thread, after Start
  double sampleRate_ = TEmbeddedSynth::kSampleRate;
  double nsPerFrame_ = 1e9 / TEmbeddedSynth::kSampleRate;
  unsigned bufferFrames_ = kOutputBufferFrames;
  mutable std::mutex nameMutex_;
  std::string deviceName_;  // under nameMutex_
  // Start and Stop, one at a time, from the caller's thread or the switcher's.
  std::mutex startMutex_;
  // The switcher: the thread of RequestStart, made at the first request.
  mutable std::mutex switchMutex_;
  std::condition_variable switchWake_;
  std::thread switcher_;
  bool switcherQuit_ = false;                  // under switchMutex_
  std::vector<std::string> wanted_;            // under switchMutex_: the waiting request's devices
  std::uint64_t wantedId_ = 0;                 // under switchMutex_: its number, 0: none waits
  std::atomic<std::uint64_t> requested_{0};    // the last request's number
  std::atomic<std::uint64_t> doneUpTo_{0};     // every request up to it has ended
  std::uint64_t ranLast_ = 0;                  // under switchMutex_: the last request that ran
  TStartResult ranResult_;                     // under switchMutex_
  std::function<void()> startEnded_;           // under switchMutex_
  // The output latency: its rule under latencyMutex_; when the stream last opened (the
  // starter's, under startMutex_); what the audio thread compares the callbacks' gaps with.
  mutable std::mutex latencyMutex_;
  TOutputLatency latency_;
  unsigned latencyChoice_ = kLatencyAutomatic;   // under latencyMutex_
  bool raisePending_ = false;                     // under latencyMutex_: raised, not yet opened at
  bool latencyChosen_ = false;                    // under latencyMutex_: latency_ has the choice
  std::int64_t openedNs_ = 0;
  std::atomic<unsigned> latencyInForce_{0};
  std::atomic<int> latencyRaises_{0};
  double dryAfterNs_ = 1e18;                      // audio thread (written before the start)
  std::atomic<std::uint64_t> underruns_{0};
  std::atomic<int> delaysWanted_{0};              // tests: callbacks still to be delayed
  std::uint64_t underrunsSeen_ = 0;               // feeder
  std::vector<float> left_, right_;
  // The feeder thread: with the render ahead it fills ring_ to aheadFrames_ and the callback
  // takes from it; either way it rests the stream.
  bool renderAheadWanted_ = false;
  double restAfterSeconds_ = kRestAfterSeconds;
  bool renderAhead_ = false;
  unsigned aheadFrames_ = kOutputBufferFrames * kAheadBuffers;
  std::thread feeder_;
  std::atomic<bool> quit_{false};
  std::atomic<std::uint32_t> kick_{0};  // the callback took frames, or the feeder must look
  std::atomic<bool> rendering_{false};  // the render token: the feeder's or the callback's
  std::unique_ptr<TSampleRing> ring_;
  std::vector<float> scratch_;  // feeder
  TSpscQueue<TTiming, 256> timings_;
  std::atomic<std::uint64_t> consumed_{0};  // stream frames the callbacks took
  std::int64_t padded_ = 0;  // under the token: silence the callback played for want of frames
  std::atomic<std::uint64_t> padMissed_{0};  // the same, not yet in padded_
  TCallbackTrace trace_;
  // Resting: frames rendered silent in a row, and the wake count read before the last of them.
  std::uint64_t silentFrames_ = 0;
  std::uint64_t restAfterFrames_ = 0;
  std::atomic<bool> restWanted_{false};
  std::atomic<std::uint32_t> restWake_{0};
  std::atomic<std::uint64_t> rests_{0};
  // Clock of the audio thread: the stream's frames rendered, which are its stream time, and the
  // device clock followed from them.
  std::uint64_t framesDone_ = 0;
  std::atomic<std::int64_t> renderedToNs_{0};
  std::int64_t lineShiftNs_ = 0;  // audio thread: how far the clock's line moved, not yet followed
  TStreamClock clock_;
};

}  // namespace qv

#pragma once
// One stream of the sound server, output or input, float stereo or mono frames: the server
// calls the callback on its client's thread with as many frames as it asks for (which varies
// from call to call) and the callback fills or takes them all. The callback must not block.
// An output stream opens the device with the channels it offers: the callback still writes the
// channels it asked for, and a one-channel device gets their mix.
// The stream's own life (open, started, paused, let go at a pause on JACK, closed) is one
// EStreamLife (stream_life.h), moved under its control lock; whether its server is there is the
// watch's (server_state.h). Whether it failed is kept beside it: the library reports a fault at
// any time, in any life, and the fault stays through a pause and a start until the next open.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "soundserver/io/audio_devices.h"
#include "soundserver/io/stream_life.h"
#include "soundserver/stream_error.h"

struct cubeb;
struct cubeb_stream;
typedef void const* cubeb_devid;

namespace qv {

// Threads: sound-server watch
// Lets every JACK stream's client go: the JACK server went away (see LetGoOfLostServer).
void ReleaseJackStreams();

class TDeviceStream {
 public:
  enum class EDirection { Output, Input };
  // Threads: audio callback
  // Out (output) or in (input) holds frames x channels interleaved samples.
  using TCallback = void (*)(void* user, const float* in, float* out, unsigned frames);

  // Threads: any, one at a time (the control lock): the stream's owner (the engine's starter or
  // feeder, the recorder device); Open, Find, Start, Pause and Close wait on the server
  TDeviceStream() = default;
  ~TDeviceStream();
  TDeviceStream(const TDeviceStream&) = delete;
  TDeviceStream& operator=(const TDeviceStream&) = delete;

  // Opens a stream on the device of that name ("" = the default device of the direction) at
  // rate with channels (1 or 2); latencyFrames is what the server is asked to hold. Why it did
  // not open, none on success; the stream does not run until Start. deviceName gets the name of
  // the device chosen. Input: channels, when the device has fewer, the channels it gives.
  // Output: channels stays what the callback writes; DeviceChannels tells what the device takes.
  TStreamError Open(EDirection direction, const std::string& device, unsigned rate, unsigned& channels,
                    unsigned latencyFrames, TCallback callback, void* user, const char* streamName,
                    std::string& deviceName);
  // The same on a device Find chose.
  TStreamError Open(EDirection direction, const TAudioDevice& device, unsigned rate, unsigned& channels,
                    unsigned latencyFrames, TCallback callback, void* user, const char* streamName,
                    std::string& deviceName);
  // The device of that name ("" = the default of the direction) as the server lists it now;
  // why not, none when found.
  static TStreamError Find(EDirection direction, const std::string& device, TAudioDevice& chosen);
  // The least latency (frames) an output stream at rate may ask of the server now: on JACK its
  // period; 0 when the server does not tell (PulseAudio: the library's figure there is a fixed
  // 25 ms, no measure of the server).
  static unsigned MinLatencyFrames(unsigned rate);
  bool Start();  // false when the server refused; also goes on after Pause
  // Stops the callbacks (none runs once this returns) and keeps the stream open; false when
  // the server refused. On JACK the stream's client goes meanwhile (Start makes it anew), so
  // nothing of it runs in the server's cycle.
  bool Pause();
  // Marks the stream failed (the owner could not start it again).
  void MarkFailed() { failed_.store(true, std::memory_order_relaxed); }
  // Stops the stream and closes it: no callback runs once this returns. Frames queued on
  // the server are dropped, not played out.
  void Close();
  bool IsOpen() const { return life_.Now() != EStreamLife::Closed; }
  unsigned DeviceChannels() const { return deviceChannels_; }
  // The server plays at its own period whatever a stream asks (JACK): a stream's latency is its.
  bool ServerSetsLatency() const { return releaseAtPause_; }
  // Threads: sound-server watch
  // The JACK server went away: the stream's client goes now, before any
  // client connects to a server started anew, when closing it would touch the old server's
  // memory. The stream counts as failed and paused; Start makes a client anew.
  void LetGoOfLostServer();
  // Threads: any
  // Where the stream's life stands (stream_life.h).
  EStreamLife Life() const { return life_.Now(); }
  // The device or the sound server reported an error on the stream.
  bool Failed() const { return failed_.load(std::memory_order_relaxed); }
  // The server's buffering behind the callback, in frames (0 when unknown).
  long LatencyFrames() const;
  // The server's own name of the device the stream plays to (or hears) now: the server may
  // have moved it since it opened. Empty when closed, while another thread opens, starts or
  // closes it, or when the backend does not tell.
  std::string CurrentDeviceId() const;

 private:
  // The id context_ lists now for the device of that server's name (output or input), kept in
  // listed_; why not, None when listed.
  EStreamError ListedId(bool output, const std::string& deviceId, cubeb_devid& id);
  // The server's client and the stream on it, as Open set them up; why not, none on success.
  TStreamError Connect();
  // Stops and destroys the stream and its client.
  void Release();
  // The owner's callback on a block the server asks for (audio thread).
  void Deliver(const float* in, float* out, unsigned frames);
  // Shuts the gate (Running becomes Held): no owner's callback runs once this returns, until
  // the next Start.
  void Hold();
  // The only mover of life_: a move its table has (asserted).
  void Become(EStreamLife to);

  // Open, Start, Pause, Close and the loss's release, one at a time (never the callbacks).
  mutable std::mutex control_;
  std::shared_ptr<cubeb> context_;
  std::shared_ptr<void> listed_;  // the listing that holds the id the stream was opened by
  cubeb_stream* stream_ = nullptr;
  TCallback callback_ = nullptr;
  void* user_ = nullptr;
  std::atomic<bool> failed_{false};  // beside the life, not in it (see above)
  TStreamLife life_{EStreamLife::Closed};  // Running: the callbacks' gate is open
  std::atomic<int> inside_{0};     // server callbacks running now
  bool errorAfterEveryBlock_ = false;  // the backend's error reports are no failure
  // What Open was given, for a client made anew after a pause.
  EDirection direction_ = EDirection::Output;
  TAudioDevice device_;
  unsigned rate_ = 0;
  unsigned latencyFrames_ = 0;
  std::string streamName_;
  bool releaseAtPause_ = false;  // the backend's client costs while it lives (JACK)
  unsigned long jackGeneration_ = 0;  // the JACK server's when the stream was made (jack_guard.h)
  // Output to a device with fewer channels than the callback writes: the callback fills mix_,
  // which holds frames of callerChannels_ for up to mixFrames_ at a time.
  unsigned callerChannels_ = 2;
  unsigned deviceChannels_ = 2;
  unsigned mixFrames_ = 0;
  std::vector<float> mix_;
};

}  // namespace qv

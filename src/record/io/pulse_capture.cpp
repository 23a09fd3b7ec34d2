#include "record/io/pulse_capture.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "soundserver/io/audio_devices.h"
#include "soundserver/io/device_stream.h"
#include "soundserver/io/server_watch.h"
#include "record/record_rules.h"

namespace qv {

TRecordError FindCaptureDevice(const std::string& device, unsigned wantedRate, TAudioDevice& chosen,
                               unsigned& rate) {
  if (TStreamError error = TDeviceStream::Find(TDeviceStream::EDirection::Input, device, chosen))
    return {ERecordError::DeviceFailed, device, std::move(error)};
  // The server converts any rate within the device's range; outside it, the nearest it offers.
  const bool inRange = chosen.maxRate == 0 || (wantedRate >= chosen.minRate && wantedRate <= chosen.maxRate);
  rate = CaptureRate(wantedRate, inRange ? std::vector<unsigned>{} : std::vector<unsigned>{chosen.defaultRate});
  return {};
}

namespace {

constexpr unsigned kCaptureChannels = 2;
constexpr std::size_t kFrameBytes = kCaptureChannels * sizeof(float);
// How long an answer of the server may take: one that has not answered in two seconds counts as
// gone (these run on the recorder's device thread, never the window's).
constexpr pa_usec_t kAnswer = 2 * PA_USEC_PER_SEC;
constexpr pa_usec_t kLastFrames = 2 * PA_USEC_PER_SEC;  // at Stop, for what it still sends
constexpr pa_usec_t kCaptureLook = 50 * PA_USEC_PER_MSEC;  // a wait looks at Abandon this often

// The sources as the device lists name them (the audio device library's listing of this server:
// a source's description, else its name), with the server's default source.
struct TSources {
  std::string defaultName;
  std::vector<TAudioDevice> devices;
};

class TPulseCapture final : public ICaptureSource {
 public:
  ~TPulseCapture() override { Stop(); }

  TRecordError Open(const std::string& device, unsigned wantedRate, unsigned bufferFrames,
                    TSink sink) override {
    sink_ = std::move(sink);
    loop_ = pa_threaded_mainloop_new();
    if (loop_) context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Quintavel");
    if (!context_) {
      Stop();
      return {ERecordError::ServerSilent};
    }
    pa_context_set_state_callback(context_, &TPulseCapture::Changed, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop_) < 0) {
      Stop();
      return {ERecordError::ServerSilent};
    }
    TRecordError error;
    pa_threaded_mainloop_lock(loop_);
    Wait([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY || !ContextGood(); }, kAnswer);
    TAudioDevice chosen;
    if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
      error = {ERecordError::ServerSilent};
    } else if (!Lookup(device, wantedRate, chosen, error)) {
      if (!error) error = {ERecordError::ServerSilent};
    } else {
      const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, rate_, static_cast<std::uint8_t>(kCaptureChannels)};
      pa_channel_map map;
      pa_channel_map_init_stereo(&map);
      stream_ = pa_stream_new(context_, "Quintavel recording", &spec, &map);
      if (stream_) {
        pa_stream_set_state_callback(stream_, &TPulseCapture::StreamChanged, this);
        pa_stream_set_read_callback(stream_, &TPulseCapture::Readable, this);
        pa_stream_set_moved_callback(stream_, &TPulseCapture::Moved, this);
        // Only the fragment is asked for: the server keeps its default room behind it.
        pa_buffer_attr attr{};
        attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(std::max(bufferFrames, 64u) * kFrameBytes);
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
        if (pa_stream_connect_record(stream_, chosen.id.c_str(), &attr, flags) == 0)
          Wait([this] { return pa_stream_get_state(stream_) != PA_STREAM_CREATING || !ContextGood(); }, kAnswer);
      }
      if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) error = {ERecordError::StreamRefused};
    }
    pa_threaded_mainloop_unlock(loop_);
    if (error) Stop();
    return error;
  }

  unsigned Rate() const override { return rate_; }

  TRecordError Start() override {
    if (!stream_) return {};
    pa_threaded_mainloop_lock(loop_);
    const bool ok = Cork(false, kAnswer);
    pa_threaded_mainloop_unlock(loop_);
    if (!ok) return {ERecordError::StartRefused};
    started_ = true;
    return {};
  }

  void Stop() override {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    stopping_.store(true);
    if (stream_) {
      // The server's answer comes after every frame it sent before it: those are taken in too.
      // A server that does not answer sends none.
      if (started_ && !SoundServerAway() && Cork(true, kLastFrames)) Read();
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_set_moved_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
    }
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);  // no callback runs once it returns
    if (context_) pa_context_unref(context_);
    pa_threaded_mainloop_free(loop_);
    context_ = nullptr;
    loop_ = nullptr;
    started_ = false;
  }

  bool Ended() const override { return ended_.load(std::memory_order_acquire); }
  std::int64_t EndedAt() const override { return endedAt_.load(std::memory_order_acquire); }

  void Abandon() override { abandoned_.store(true); }

  bool TakeMove(std::string& device) override {
    std::lock_guard lock(moveMutex_);
    if (!moved_) return false;
    moved_ = false;
    device = movedTo_;
    return true;
  }

 private:
  bool ContextGood() const { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }

  // With the loop locked: sleeps until done, or until limit has passed (every callback
  // signals; a server that goes fails the context, which signals too).
  void Wait(const std::function<bool()>& done, pa_usec_t limit) {
    struct TLate {
      pa_threaded_mainloop* loop;
      bool late;
    } late{loop_, false};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    timeval when{};
    pa_time_event* timer = api->time_new(
        api, pa_timeval_add(pa_gettimeofday(&when), limit),
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* user) {
          auto* l = static_cast<TLate*>(user);
          l->late = true;
          pa_threaded_mainloop_signal(l->loop, 0);
        },
        &late);
    // The stop's own wait goes on after an Abandon: it is bounded, and the last frames are the take's.
    const bool leave = !stopping_.load();
    pa_time_event* look = nullptr;
    if (leave)
      look = api->time_new(
          api, pa_timeval_add(pa_gettimeofday(&when), kCaptureLook),
          [](pa_mainloop_api* a, pa_time_event* e, const timeval*, void* user) {
            auto* l = static_cast<TLate*>(user);
            timeval next{};
            a->time_restart(e, pa_timeval_add(pa_gettimeofday(&next), kCaptureLook));
            pa_threaded_mainloop_signal(l->loop, 0);
          },
          &late);
    while (!done() && !late.late && !(leave && abandoned_.load())) pa_threaded_mainloop_wait(loop_);
    if (look) api->time_free(look);
    if (timer) api->time_free(timer);
  }

  // With the loop locked: the source of that name ("" = the server's default) as the lists name
  // it, and the rate to capture it at. False with the error text (empty: no answer in time).
  bool Lookup(const std::string& device, unsigned wantedRate, TAudioDevice& chosen, TRecordError& error) {
    struct TAsk {
      pa_threaded_mainloop* loop;
      TSources sources;
      int open = 2;  // answers still to come
    } ask{loop_, {}, 2};
    pa_operation* info = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* i, void* user) {
          auto* a = static_cast<TAsk*>(user);
          if (i && i->default_source_name) a->sources.defaultName = i->default_source_name;
          --a->open;
          pa_threaded_mainloop_signal(a->loop, 0);
        },
        &ask);
    pa_operation* list = pa_context_get_source_info_list(
        context_,
        [](pa_context*, const pa_source_info* i, int eol, void* user) {
          auto* a = static_cast<TAsk*>(user);
          if (eol) {
            --a->open;
          } else if (i && i->name) {
            TAudioDevice d;
            d.id = i->name;
            d.name = i->description && *i->description ? i->description : i->name;
            d.inputChannels = i->sample_spec.channels;
            d.defaultRate = i->sample_spec.rate;
            d.minRate = 1;
            d.maxRate = PA_RATE_MAX;
            a->sources.devices.push_back(std::move(d));
          }
          pa_threaded_mainloop_signal(a->loop, 0);
        },
        &ask);
    if (info && list) Wait([&] { return ask.open <= 0 || !ContextGood(); }, kAnswer);
    for (pa_operation* op : {info, list}) {
      if (!op) continue;
      if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
      pa_operation_unref(op);
    }
    if (ask.open > 0) return false;
    // Named as the lists name them: sources described alike carry the server's names.
    ask.sources.devices = TellApart(std::move(ask.sources.devices));
    const TAudioDevice* found = device.empty() ? nullptr : DeviceNamed(ask.sources.devices, device, false);
    for (const TAudioDevice& d : ask.sources.devices)
      if (!found && device.empty() && d.id == ask.sources.defaultName) found = &d;
    if (!found && device.empty() && !ask.sources.devices.empty()) found = &ask.sources.devices.front();
    if (!found) {
      error = {ERecordError::DeviceNotFound, {}, device};
      return false;
    }
    chosen = *found;
    const bool inRange = wantedRate >= chosen.minRate && wantedRate <= chosen.maxRate;
    rate_ = CaptureRate(wantedRate, inRange ? std::vector<unsigned>{} : std::vector<unsigned>{chosen.defaultRate});
    return true;
  }

  // With the loop locked: true once the server has answered yes within limit.
  bool Cork(bool cork, pa_usec_t limit) {
    struct TAnswer {
      pa_threaded_mainloop* loop;
      bool yes;
    } answer{loop_, false};
    pa_operation* op = pa_stream_cork(
        stream_, cork ? 1 : 0,
        [](pa_stream*, int success, void* user) {
          auto* a = static_cast<TAnswer*>(user);
          a->yes = success != 0;
          pa_threaded_mainloop_signal(a->loop, 0);
        },
        &answer);
    if (!op) return false;
    Wait([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING || !ContextGood(); }, limit);
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);  // its answer is ours no more
    pa_operation_unref(op);
    return answer.yes;
  }

  // Loop thread, or with the loop locked.
  void Read() {
    while (stream_ && pa_stream_readable_size(stream_) > 0) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) break;
      if (data) sink_(static_cast<const float*>(data), static_cast<unsigned>(bytes / kFrameBytes));  // null: a hole
      pa_stream_drop(stream_);
    }
  }

  // Loop thread: the server ended the capture (went away, or took the stream's source away).
  void End() {
    if (ended_.load(std::memory_order_relaxed)) return;
    endedAt_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count(),
                   std::memory_order_relaxed);
    ended_.store(true, std::memory_order_release);
  }

  static void Readable(pa_stream*, std::size_t, void* user) { static_cast<TPulseCapture*>(user)->Read(); }

  static void Changed(pa_context* context, void* user) {
    auto* self = static_cast<TPulseCapture*>(user);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && !self->stopping_.load())
      self->End();
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  static void StreamChanged(pa_stream* stream, void* user) {
    auto* self = static_cast<TPulseCapture*>(user);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) && !self->stopping_.load())
      self->End();
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  // The server moved the stream (its source went, or someone moved it): the recorder is told
  // the name the lists show for what it hears now.
  static void Moved(pa_stream* stream, void* user) {
    auto* self = static_cast<TPulseCapture*>(user);
    const char* source = pa_stream_get_device_name(stream);
    if (!source) return;
    pa_operation* op = pa_context_get_source_info_by_name(
        self->context_, source,
        [](pa_context*, const pa_source_info* info, int eol, void* me) {
          if (eol || !info) return;
          auto* s = static_cast<TPulseCapture*>(me);
          std::lock_guard lock(s->moveMutex_);
          s->movedTo_ = info->description && *info->description ? info->description : info->name;
          s->moved_ = true;
        },
        self);
    if (op) pa_operation_unref(op);
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool started_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> abandoned_{false};
  std::atomic<bool> ended_{false};
  std::atomic<std::int64_t> endedAt_{0};
  TSink sink_;
  unsigned rate_ = 44100;
  std::mutex moveMutex_;
  bool moved_ = false;
  std::string movedTo_;
};

}  // namespace

std::unique_ptr<ICaptureSource> MakePulseCapture() { return std::make_unique<TPulseCapture>(); }

}  // namespace qv

// A small LV2 effect that misbehaves on purpose, one way per build (TEST_LV2_MODE): a gain, a
// crash or NaN from its 100th block, a hang while it is made, a worker, a latency of its own.
#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>

namespace {

enum { kGain, kCrash, kHang, kNan, kWorker, kLatency };
constexpr int kMode = TEST_LV2_MODE;
constexpr uint32_t kDelay = 64;  // the latency mode's, in frames

struct TPlugin {
  const float* in[2] = {};
  float* out[2] = {};
  const float* gain = nullptr;
  float* latency = nullptr;
  unsigned blocks = 0;
  const LV2_Worker_Schedule* schedule = nullptr;
  uint32_t scheduled = 0, responses = 0;
  float line[2][kDelay] = {};
  uint32_t at = 0;
};

LV2_Handle Instantiate(const LV2_Descriptor*, double, const char*, const LV2_Feature* const* features) {
  if (kMode == kHang)
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  auto* p = new TPlugin;
  for (int i = 0; features && features[i]; ++i)
    if (std::strcmp(features[i]->URI, LV2_WORKER__schedule) == 0)
      p->schedule = static_cast<const LV2_Worker_Schedule*>(features[i]->data);
  if (kMode == kWorker && !p->schedule) {
    delete p;
    return nullptr;
  }
  return p;
}

void Connect(LV2_Handle h, uint32_t port, void* data) {
  auto* p = static_cast<TPlugin*>(h);
  switch (port) {
    case 0:
    case 1:
      p->in[port] = static_cast<const float*>(data);
      break;
    case 2:
    case 3:
      p->out[port - 2] = static_cast<float*>(data);
      break;
    case 4:
      p->gain = static_cast<const float*>(data);
      break;
    case 5:
      p->latency = static_cast<float*>(data);
      break;
  }
}

// The host may run a block before it starts for good (to read the latency): counted afresh.
void Activate(LV2_Handle h) { static_cast<TPlugin*>(h)->blocks = 0; }

void Run(LV2_Handle h, uint32_t frames) {
  auto* p = static_cast<TPlugin*>(h);
  ++p->blocks;
  if (kMode == kCrash && p->blocks == 100) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  }
  if (p->latency) *p->latency = kMode == kLatency ? static_cast<float>(kDelay) : 0.f;
  // The worker: silent until the first answer to its work has come back.
  if (kMode == kWorker) p->schedule->schedule_work(p->schedule->handle, sizeof p->scheduled, &p->scheduled);
  const float g = kMode == kWorker && p->responses == 0 ? 0.f : *p->gain;
  for (uint32_t i = 0; i < frames; ++i)
    for (int c = 0; c < 2; ++c) {
      float x = p->in[c][i];
      if (kMode == kLatency) {
        const float delayed = p->line[c][p->at];
        p->line[c][p->at] = x;
        x = delayed;
      }
      p->out[c][i] = kMode == kNan && p->blocks >= 100 ? NAN : g * x;
      if (kMode == kLatency && c == 1) p->at = (p->at + 1) % kDelay;
    }
}

LV2_Worker_Status Work(LV2_Handle, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                       uint32_t size, const void* data) {
  return respond(handle, size, data);
}

LV2_Worker_Status WorkResponse(LV2_Handle h, uint32_t, const void*) {
  ++static_cast<TPlugin*>(h)->responses;
  return LV2_WORKER_SUCCESS;
}

const void* ExtensionData(const char* uri) {
  static const LV2_Worker_Interface worker = {Work, WorkResponse, nullptr};
  return kMode == kWorker && std::strcmp(uri, LV2_WORKER__interface) == 0 ? &worker : nullptr;
}

void Cleanup(LV2_Handle h) { delete static_cast<TPlugin*>(h); }

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  static const LV2_Descriptor descriptor = {TEST_LV2_URI, Instantiate, Connect, Activate,
                                            Run,          nullptr,     Cleanup, ExtensionData};
  return index == 0 ? &descriptor : nullptr;
}

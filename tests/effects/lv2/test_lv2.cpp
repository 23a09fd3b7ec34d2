// A small LV2 effect that misbehaves on purpose, one way per build (TEST_LV2_MODE): a gain, a
// crash or NaN from its 100th block, a hang while it is made, a worker, a latency of its own; or
// one that writes down what it is told (the file QV_TEST_LV2_LOG names): the time:Position
// objects it receives, and the file its state keeps (made through state:makePath) as it finds it
// again on restore.
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

enum { kGain, kCrash, kHang, kNan, kWorker, kLatency, kTime, kState };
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
  const LV2_Atom_Sequence* control = nullptr;
  LV2_URID_Map* map = nullptr;
};

LV2_URID Id(const TPlugin* p, const char* uri) { return p->map->map(p->map->handle, uri); }

void Log(const std::string& line) {
  if (const char* file = std::getenv("QV_TEST_LV2_LOG")) std::ofstream(file, std::ios::app) << line << "\n";
}

// "position <frame> <speed> <bar> <barBeat> <beat> <beatsPerBar> <beatUnit> <bpm>"; a value missing
// is written as "-".
void LogPositions(const TPlugin* p) {
  LV2_ATOM_SEQUENCE_FOREACH(p->control, ev) {
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
    if (ev->body.type != Id(p, LV2_ATOM__Object) && ev->body.type != Id(p, LV2_ATOM__Blank)) continue;
    if (object->body.otype != Id(p, LV2_TIME__Position)) continue;
    const LV2_Atom *frame = nullptr, *speed = nullptr, *bar = nullptr, *barBeat = nullptr, *beat = nullptr,
                   *perBar = nullptr, *unit = nullptr, *bpm = nullptr;
    lv2_atom_object_get(object, Id(p, LV2_TIME__frame), &frame, Id(p, LV2_TIME__speed), &speed,
                        Id(p, LV2_TIME__bar), &bar, Id(p, LV2_TIME__barBeat), &barBeat, Id(p, LV2_TIME__beat),
                        &beat, Id(p, LV2_TIME__beatsPerBar), &perBar, Id(p, LV2_TIME__beatUnit), &unit,
                        Id(p, LV2_TIME__beatsPerMinute), &bpm, 0);
    const auto text = [p](const LV2_Atom* a) -> std::string {
      if (!a) return "-";
      if (a->type == Id(p, LV2_ATOM__Long)) return std::to_string(reinterpret_cast<const LV2_Atom_Long*>(a)->body);
      if (a->type == Id(p, LV2_ATOM__Int)) return std::to_string(reinterpret_cast<const LV2_Atom_Int*>(a)->body);
      char buffer[64];
      if (a->type == Id(p, LV2_ATOM__Float))
        std::snprintf(buffer, sizeof buffer, "%.6g", reinterpret_cast<const LV2_Atom_Float*>(a)->body);
      else if (a->type == Id(p, LV2_ATOM__Double))
        std::snprintf(buffer, sizeof buffer, "%.9g", reinterpret_cast<const LV2_Atom_Double*>(a)->body);
      else
        return "?";
      return buffer;
    };
    Log("position " + text(frame) + " " + text(speed) + " " + text(bar) + " " + text(barBeat) + " " + text(beat) +
        " " + text(perBar) + " " + text(unit) + " " + text(bpm));
  }
}

template <class T>
const T* FeatureOf(const LV2_Feature* const* features, const char* uri) {
  for (int i = 0; features && features[i]; ++i)
    if (std::strcmp(features[i]->URI, uri) == 0) return static_cast<const T*>(features[i]->data);
  return nullptr;
}

LV2_Handle Instantiate(const LV2_Descriptor*, double, const char*, const LV2_Feature* const* features) {
  if (kMode == kHang)
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  auto* p = new TPlugin;
  p->schedule = FeatureOf<LV2_Worker_Schedule>(features, LV2_WORKER__schedule);
  p->map = const_cast<LV2_URID_Map*>(FeatureOf<LV2_URID_Map>(features, LV2_URID__map));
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
    case 6:
      p->control = static_cast<const LV2_Atom_Sequence*>(data);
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
  if (kMode == kTime && p->control) LogPositions(p);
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

// The state's path features the host hands a save or restore; false (and written down) when one
// is missing.
struct TPaths {
  const LV2_State_Make_Path* make = nullptr;
  const LV2_State_Map_Path* map = nullptr;
  const LV2_State_Free_Path* free = nullptr;
  bool Take(const LV2_Feature* const* features, const char* what) {
    make = FeatureOf<LV2_State_Make_Path>(features, LV2_STATE__makePath);
    map = FeatureOf<LV2_State_Map_Path>(features, LV2_STATE__mapPath);
    free = FeatureOf<LV2_State_Free_Path>(features, LV2_STATE__freePath);
    if (!make || !map || !free) Log(std::string(what) + " without path features");
    return make && map && free;
  }
};

// Saves a file of its own through makePath, and the path QV_TEST_LV2_OUTSIDE names (a file
// elsewhere), both as paths of the state; state:freePath frees what the host handed out.
LV2_State_Status Save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                      const LV2_Feature* const* features) {
  auto* p = static_cast<TPlugin*>(h);
  TPaths paths;
  if (!paths.Take(features, "save")) return LV2_STATE_ERR_NO_FEATURE;
  const auto* make = paths.make;
  const auto* map = paths.map;
  const auto* free = paths.free;
  const LV2_URID pathType = Id(p, LV2_ATOM__Path);
  const auto keep = [&](const char* key, const char* absolute) {
    char* abstract = map->abstract_path(map->handle, absolute);
    Log(std::string("saved ") + key + " " + abstract);
    store(handle, Id(p, key), abstract, std::strlen(abstract) + 1, pathType, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    free->free_path(free->handle, abstract);
  };
  char* made = make->path(make->handle, "take/words.txt");
  std::ofstream(made) << "gain " << *p->gain;
  keep("urn:quintavel:test:made", made);
  free->free_path(free->handle, made);
  if (const char* outside = std::getenv("QV_TEST_LV2_OUTSIDE")) keep("urn:quintavel:test:outside", outside);
  return LV2_STATE_SUCCESS;
}

LV2_State_Status Restore(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                         const LV2_Feature* const* features) {
  auto* p = static_cast<TPlugin*>(h);
  TPaths paths;
  if (!paths.Take(features, "restore")) return LV2_STATE_ERR_NO_FEATURE;
  const auto* map = paths.map;
  const auto* free = paths.free;
  for (const char* key : {"urn:quintavel:test:made", "urn:quintavel:test:outside"}) {
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const void* value = retrieve(handle, Id(p, key), &size, &type, &flags);
    if (!value) continue;
    char* absolute = map->absolute_path(map->handle, static_cast<const char*>(value));
    std::string words;
    std::getline(std::ifstream(absolute), words);
    Log(std::string("restored ") + key + " " + absolute + " " + (words.empty() ? "-" : words));
    free->free_path(free->handle, absolute);
  }
  return LV2_STATE_SUCCESS;
}

const void* ExtensionData(const char* uri) {
  static const LV2_Worker_Interface worker = {Work, WorkResponse, nullptr};
  static const LV2_State_Interface state = {Save, Restore};
  if (kMode == kState && std::strcmp(uri, LV2_STATE__interface) == 0) return &state;
  return kMode == kWorker && std::strcmp(uri, LV2_WORKER__interface) == 0 ? &worker : nullptr;
}

void Cleanup(LV2_Handle h) { delete static_cast<TPlugin*>(h); }

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  static const LV2_Descriptor descriptor = {TEST_LV2_URI, Instantiate, Connect, Activate,
                                            Run,          nullptr,     Cleanup, ExtensionData};
  // A bundle of two: the same gain under a second URI.
  static const LV2_Descriptor second = {TEST_LV2_URI "_second", Instantiate, Connect, Activate,
                                        Run,                    nullptr,     Cleanup, ExtensionData};
  return index == 0 ? &descriptor : index == 1 && kMode == kGain ? &second : nullptr;
}

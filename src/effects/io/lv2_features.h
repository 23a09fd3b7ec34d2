#pragma once
// What the LV2 host gives a plug-in: URID map and unmap, options (sample rate, block lengths),
// bounded and fixed block length, log, and a worker per instance.
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/spsc_queue.h"

namespace qv {

// Threads: helper's main (made, Supports, Features before instantiate), any (map, unmap, log)
class TLv2Features {
 public:
  TLv2Features(double sampleRate, unsigned maxFrames);
  TLv2Features(const TLv2Features&) = delete;
  TLv2Features& operator=(const TLv2Features&) = delete;
  // Whether a feature the plug-in requires is one the host gives.
  static bool Supports(const std::string& uri);
  // Null-terminated, with extra (the worker's schedule, the state's paths) appended.
  std::vector<const LV2_Feature*> Features(const std::vector<const LV2_Feature*>& extra = {}) const;
  LV2_URID Map(const char* uri);
  const char* Unmap(LV2_URID urid);
  LV2_URID_Map* MapFeature() { return &map_; }
  LV2_URID_Unmap* UnmapFeature() { return &unmap_; }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, LV2_URID> ids_;
  std::vector<std::unique_ptr<std::string>> uris_;  // by id - 1, stable addresses
  LV2_URID_Map map_;
  LV2_URID_Unmap unmap_;
  LV2_Log_Log log_;
  float rate_;
  int32_t minBlock_ = 1, maxBlock_, nominalBlock_;
  std::array<LV2_Options_Option, 5> options_{};
  LV2_Feature mapF_, unmapF_, logF_, optionsF_, boundedF_, fixedF_;
};

// Threads: helper's audio (Schedule, Deliver), the worker's own thread (the plug-in's work)
// The worker of one instance: work scheduled in a block runs on a thread of its own, owned and
// joined here; its responses reach the plug-in at the start of a later block.
class TLv2Worker {
 public:
  // Neither copied nor moved (its semaphore and thread see to it): the feature points at it.
  TLv2Worker();
  ~TLv2Worker();
  const LV2_Feature* Feature() const { return &feature_; }
  // Once the instance is made: its interface, or null for none (nothing is then run).
  void Start(const LV2_Worker_Interface* iface, LV2_Handle handle);
  // The responses waiting, handed to the plug-in; before its run.
  void Deliver();
  // After its run.
  void EndRun();

 private:
  struct TMessage {
    uint32_t size = 0;
    std::array<uint8_t, 1020> data{};
  };
  static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle self, uint32_t size, const void* data);
  static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle self, uint32_t size, const void* data);
  void Run();

  LV2_Worker_Schedule schedule_;
  LV2_Feature feature_;
  const LV2_Worker_Interface* iface_ = nullptr;
  LV2_Handle handle_ = nullptr;
  std::unique_ptr<TSpscQueue<TMessage, 32>> requests_ = std::make_unique<TSpscQueue<TMessage, 32>>();
  std::unique_ptr<TSpscQueue<TMessage, 32>> responses_ = std::make_unique<TSpscQueue<TMessage, 32>>();
  std::counting_semaphore<> wake_{0};
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

}  // namespace qv

/*
 * Supplies the host's side of LV2: the features a plug-in is given when it is made, and a worker
 * that runs its slow work off the audio thread. URIs become small numbers through one locked
 * table, which also gives the options their keys. Scheduled work crosses one queue to the worker's
 * thread, and the answers return through a second, to be delivered in a later block. Features and
 * options point into these objects, so they must outlive the instance that uses them.
 */
#include "effects/io/lv2_features.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>
#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qv {
namespace {

int LogV(LV2_Log_Handle, LV2_URID, const char* fmt, va_list ap) {
  const int n = std::vfprintf(stderr, fmt, ap);
  return n;
}
int LogF(LV2_Log_Handle handle, LV2_URID type, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = LogV(handle, type, fmt, ap);
  va_end(ap);
  return n;
}

// Wider than the list Features() builds: the worker's schedule belongs to one instance and comes
// in as an extra, and the last three carry no data.
constexpr const char* kSupported[] = {LV2_URID__map,
                                      LV2_URID__unmap,
                                      LV2_OPTIONS__options,
                                      LV2_BUF_SIZE__boundedBlockLength,
                                      LV2_BUF_SIZE__fixedBlockLength,
                                      LV2_WORKER__schedule,
                                      LV2_LOG__log,
                                      LV2_CORE__isLive,
                                      LV2_CORE__inPlaceBroken,
                                      LV2_CORE__hardRTCapable};

}  // namespace

TLv2Features::TLv2Features(double sampleRate, unsigned maxFrames)
    : rate_(static_cast<float>(sampleRate)),
      maxBlock_(static_cast<int32_t>(maxFrames)),
      nominalBlock_(static_cast<int32_t>(maxFrames)) {
  map_ = {this,
          [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<TLv2Features*>(h)->Map(uri); }};
  unmap_ = {this,
            [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<TLv2Features*>(h)->Unmap(id); }};
  log_ = {this, LogF, LogV};
  // Map already works here, since the mutex and both tables are members built before this body
  // runs.
  const LV2_URID intType = Map(LV2_ATOM__Int), floatType = Map(LV2_ATOM__Float);
  const auto option = [](LV2_URID key, LV2_URID type, const void* value, uint32_t size) {
    return LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, key, size, type, value};
  };
  // Each entry holds the address of a member, not its value. The entry with key 0 and a null value
  // ends the array for the plug-in.
  options_ = {option(Map(LV2_PARAMETERS__sampleRate), floatType, &rate_, sizeof rate_),
              option(Map(LV2_BUF_SIZE__minBlockLength), intType, &minBlock_, sizeof minBlock_),
              option(Map(LV2_BUF_SIZE__maxBlockLength), intType, &maxBlock_, sizeof maxBlock_),
              option(Map(LV2_BUF_SIZE__nominalBlockLength), intType, &nominalBlock_, sizeof nominalBlock_),
              LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
  mapF_ = {LV2_URID__map, &map_};
  unmapF_ = {LV2_URID__unmap, &unmap_};
  logF_ = {LV2_LOG__log, &log_};
  optionsF_ = {LV2_OPTIONS__options, options_.data()};
  boundedF_ = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
  // The helper hands the plug-in whole blocks of the prepared length only.
  fixedF_ = {LV2_BUF_SIZE__fixedBlockLength, nullptr};
}

bool TLv2Features::Supports(const std::string& uri) {
  for (const char* s : kSupported)
    if (uri == s) return true;
  return false;
}

std::vector<const LV2_Feature*> TLv2Features::Features(const std::vector<const LV2_Feature*>& extra) const {
  std::vector<const LV2_Feature*> list{&mapF_, &unmapF_, &logF_, &optionsF_, &boundedF_, &fixedF_};
  list.insert(list.end(), extra.begin(), extra.end());
  list.push_back(nullptr);
  return list;
}

LV2_URID TLv2Features::Map(const char* uri) {
  const std::lock_guard lock(mutex_);
  // Ids start at 1, as LV2 keeps 0 for no id. A URI seen before keeps its id and adds no string,
  // so uris_[id - 1] stays in step: the third new URI gets 3 and sits at index 2.
  const auto [at, made] = ids_.try_emplace(uri, static_cast<LV2_URID>(uris_.size() + 1));
  if (made) uris_.push_back(std::make_unique<std::string>(uri));
  return at->second;
}

const char* TLv2Features::Unmap(LV2_URID urid) {
  const std::lock_guard lock(mutex_);
  // The pointer stays good after the lock is released: strings are never removed, and each has its
  // own allocation, which a growing vector does not move.
  return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1]->c_str() : nullptr;
}

TLv2Worker::TLv2Worker() : schedule_{this, Schedule}, feature_{LV2_WORKER__schedule, &schedule_} {}

TLv2Worker::~TLv2Worker() {
  if (!thread_.joinable()) return;
  // The flag is set before the wake, so the thread sees it as soon as it gets up. Requests still
  // queued are then dropped, and the join waits for work in progress.
  quit_.store(true);
  wake_.release();
  thread_.join();
}

void TLv2Worker::Start(const LV2_Worker_Interface* iface, LV2_Handle handle) {
  // Without a work function iface_ stays null, which makes Schedule refuse and Deliver and EndRun
  // do nothing. A second start is ignored.
  if (!iface || !iface->work || thread_.joinable()) return;
  // Set before the thread begins, so Run reads both without a lock.
  iface_ = iface;
  handle_ = handle;
  thread_ = std::thread([this] { Run(); });
  pthread_setname_np(thread_.native_handle(), "qv-lv2-worker");
}

LV2_Worker_Status TLv2Worker::Schedule(LV2_Worker_Schedule_Handle self, uint32_t size, const void* data) {
  auto* w = static_cast<TLv2Worker*>(self);
  TMessage m;
  // The data is copied, as the plug-in may reuse its buffer after the call. A message holds 1020
  // bytes: 1020 fits, 1021 is refused, as is a request when the queue is full.
  if (!w->iface_ || size > m.data.size()) return LV2_WORKER_ERR_NO_SPACE;
  m.size = size;
  std::memcpy(m.data.data(), data, size);
  if (!w->requests_->Push(m)) return LV2_WORKER_ERR_NO_SPACE;
  // Released only after the push, so the thread finds the request when it wakes.
  w->wake_.release();
  return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status TLv2Worker::Respond(LV2_Worker_Respond_Handle self, uint32_t size, const void* data) {
  auto* w = static_cast<TLv2Worker*>(self);
  TMessage m;
  if (size > m.data.size()) return LV2_WORKER_ERR_NO_SPACE;
  m.size = size;
  std::memcpy(m.data.data(), data, size);
  return w->responses_->Push(m) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

void TLv2Worker::Run() {
  for (;;) {
    wake_.acquire();
    if (quit_.load()) return;
    // One release per request means one request per wake. It is popped only after the work
    // returns, because the plug-in reads the data in place.
    if (const TMessage* m = requests_->Front()) {
      iface_->work(handle_, Respond, this, m->size, m->data.data());
      requests_->Pop();
    }
  }
}

void TLv2Worker::Deliver() {
  if (!iface_ || !iface_->work_response) return;
  while (const TMessage* m = responses_->Front()) {
    iface_->work_response(handle_, m->size, m->data.data());
    responses_->Pop();
  }
}

void TLv2Worker::EndRun() {
  if (iface_ && iface_->end_run) iface_->end_run(handle_);
}

}  // namespace qv

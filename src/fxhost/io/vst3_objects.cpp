/*
 * Implements the objects a host lends to a VST 3 plug-in: a memory stream for state, attribute
 * lists for messages, parameter changes for a block, and the frame and run loop behind an editor.
 * The plug-in calls most of them, while the host fills parameter changes through Add and empties
 * them through Clear. Run must be called again and again by the host, because registered
 * descriptors and timers are served only there. Where a text key is null, the attribute list
 * treats it as the empty key.
 */
#include "fxhost/io/vst3_objects.h"

#include <poll.h>

#include <algorithm>
#include <cstring>

namespace qv::vst3 {

// A read past the end is cut short and still succeeds: with 10 bytes stored and the position at 8,
// asking for 4 gives 2. The subtraction relies on pos_ never exceeding the size, which seek and
// write maintain.
tresult TMemoryStream::read(void* buffer, int32_t numBytes, int32_t* numBytesRead) {
  const size_t n = numBytes > 0 ? std::min(static_cast<size_t>(numBytes), data_.size() - pos_) : 0;
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  if (numBytesRead) *numBytesRead = static_cast<int32_t>(n);
  return kResultOk;
}

// Overwrites from the current position and grows the data only for what reaches past the end: 4
// bytes written at 8 of 10 leave 12.
tresult TMemoryStream::write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) {
  if (numBytes < 0) return kResultFalse;
  const size_t n = static_cast<size_t>(numBytes);
  if (pos_ + n > data_.size()) data_.resize(pos_ + n);
  std::memcpy(data_.data() + pos_, buffer, n);
  pos_ += n;
  if (numBytesWritten) *numBytesWritten = numBytes;
  return kResultOk;
}

tresult TMemoryStream::seek(int64_t pos, int32_t mode, int64_t* result) {
  const int64_t base = mode == 1   ? static_cast<int64_t>(pos_)
                       : mode == 2 ? static_cast<int64_t>(data_.size())
                                   : 0;
  const int64_t to = base + pos;
  // The end itself is a valid position, where a write appends. A refused seek leaves the position
  // as it was.
  if (to < 0 || to > static_cast<int64_t>(data_.size())) return kResultFalse;
  pos_ = static_cast<size_t>(to);
  if (result) *result = to;
  return kResultOk;
}

tresult TMemoryStream::tell(int64_t* pos) {
  if (pos) *pos = static_cast<int64_t>(pos_);
  return kResultOk;
}

namespace {
// A missing key leaves value untouched.
template <typename Map, typename T>
tresult Get(const Map& m, const char* id, T& value) {
  const auto it = m.find(id ? id : "");
  if (it == m.end()) return kResultFalse;
  value = it->second;
  return kResultOk;
}
}  // namespace

tresult TAttributeList::setInt(const char* id, int64_t value) {
  // The comma stores the value first and then returns kResultOk.
  return ints_[id ? id : ""] = value, kResultOk;
}
tresult TAttributeList::getInt(const char* id, int64_t& value) { return Get(ints_, id, value); }
tresult TAttributeList::setFloat(const char* id, double value) {
  return floats_[id ? id : ""] = value, kResultOk;
}
tresult TAttributeList::getFloat(const char* id, double& value) { return Get(floats_, id, value); }

tresult TAttributeList::setString(const char* id, const char16* string) {
  strings_[id ? id : ""] = string ? std::u16string(string) : std::u16string();
  return kResultOk;
}

tresult TAttributeList::getString(const char* id, char16* string, uint32_t sizeInBytes) {
  std::u16string s;
  // Room for less than one unit is refused here, since the - 1 below would otherwise wrap around
  // to a huge count.
  if (Get(strings_, id, s) != kResultOk || sizeInBytes < sizeof(char16)) return kResultFalse;
  // One unit is kept for the terminator: 8 bytes hold 4 units, so at most 3 characters are copied
  // and longer text is cut.
  const size_t n = std::min<size_t>(s.size(), sizeInBytes / sizeof(char16) - 1);
  std::copy(s.begin(), s.begin() + n, string);
  string[n] = 0;
  return kResultOk;
}

tresult TAttributeList::setBinary(const char* id, const void* data, uint32_t sizeInBytes) {
  binaries_[id ? id : ""].assign(static_cast<const char*>(data), sizeInBytes);
  return kResultOk;
}

tresult TAttributeList::getBinary(const char* id, const void*& data, uint32_t& sizeInBytes) {
  const auto it = binaries_.find(id ? id : "");
  if (it == binaries_.end()) return kResultFalse;
  // Points into the list's own storage, so it holds only until this key is set again or the list
  // is destroyed.
  data = it->second.data();
  sizeInBytes = static_cast<uint32_t>(it->second.size());
  return kResultOk;
}

tresult THostApplication::getName(String128 name) {
  const char16 mine[] = u"Quintavel";
  // std::end lies past the terminator, so the zero is copied too.
  std::copy(std::begin(mine), std::end(mine), name);
  return kResultOk;
}

// Only iid decides what is made; for any other interface obj is set to null.
tresult THostApplication::createInstance(char*, char iid[16], void** obj) {
  if (SameUid(iid, kMessageIid)) {
    *obj = static_cast<IMessage*>(new TMessage);
    return kResultOk;
  }
  if (SameUid(iid, kAttributeListIid)) {
    *obj = static_cast<IAttributeList*>(new TAttributeList(true));
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult TParamQueue::getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value) {
  if (!used_ || index != 0) return kResultFalse;
  sampleOffset = 0;
  value = value_;
  return kResultOk;
}

// A queue keeps a single point and ignores its offset: after 0.2 at sample 0 and 0.7 at sample 64,
// getPoint reports 0.7 at 0.
tresult TParamQueue::addPoint(int32_t, ParamValue value, int32_t& index) {
  value_ = value;
  used_ = true;
  index = 0;
  return kResultOk;
}

// Reuses the queue of a parameter already listed, so an id appears once. When all kMax places are
// taken it returns null and leaves index alone.
IParamValueQueue* TParamChanges::addParameterData(const ParamID& id, int32_t& index) {
  for (int32_t i = 0; i < count_; ++i)
    if (queues_[i].getParameterId() == id) return index = i, &queues_[i];
  if (count_ == kMax) return nullptr;
  index = count_;
  queues_[count_].Set(id, 0);
  queues_[count_].Clear();
  return &queues_[count_++];
}

// A second value for the same id replaces the first; with the list full, a new id is dropped.
void TParamChanges::Add(ParamID id, ParamValue value) {
  int32_t index;
  if (IParamValueQueue* q = addParameterData(id, index)) static_cast<TParamQueue*>(q)->Set(id, value);
}

void TParamChanges::Clear() {
  for (int32_t i = 0; i < count_; ++i) queues_[i].Clear();
  count_ = 0;
}

tresult TRunLoop::registerEventHandler(IEventHandler* handler, int fd) {
  if (!handler) return kResultFalse;
  events_.push_back({handler, fd});
  return kResultOk;
}

// Removes every entry of the handler, whatever descriptors it was registered for.
tresult TRunLoop::unregisterEventHandler(IEventHandler* handler) {
  std::erase_if(events_, [&](const TEvent& e) { return e.handler == handler; });
  return kResultOk;
}

tresult TRunLoop::registerTimer(ITimerHandler* handler, uint64_t milliseconds) {
  if (!handler) return kResultFalse;
  // At least 1 ms, so that a timer set to 0 isn't due again at once. The first call comes a full
  // interval after registration.
  const std::chrono::milliseconds interval(std::max<uint64_t>(milliseconds, 1));
  timers_.push_back({handler, interval, Clock::now() + interval});
  return kResultOk;
}

tresult TRunLoop::unregisterTimer(ITimerHandler* handler) {
  std::erase_if(timers_, [&](const TTimer& t) { return t.handler == handler; });
  return kResultOk;
}

std::vector<int> TRunLoop::Fds() const {
  std::vector<int> fds;
  for (const TEvent& e : events_) fds.push_back(e.fd);
  return fds;
}

void TRunLoop::Run() {
  // Handlers may register or unregister others while they run: work on copies.
  const auto events = events_;
  for (const TEvent& e : events) {
    pollfd p{e.fd, POLLIN, 0};
    // A timeout of 0 makes poll return at once, so Run never waits for input. The handler is
    // looked up in the live list because an earlier one may have removed it, after which it may no
    // longer exist.
    if (poll(&p, 1, 0) > 0 &&
        std::any_of(events_.begin(), events_.end(), [&](const TEvent& x) { return x.handler == e.handler; }))
      e.handler->onFDIsSet(e.fd);
  }
  const auto now = Clock::now();
  const auto timers = timers_;
  for (const TTimer& t : timers) {
    auto it =
        std::find_if(timers_.begin(), timers_.end(), [&](const TTimer& x) { return x.handler == t.handler; });
    if (it == timers_.end() || it->due > now) continue;
    // Set before the call, as onTimer may change timers_ and invalidate the iterator. Counting
    // from now means missed ticks aren't made up: a 20 ms timer served 50 ms late fires once.
    it->due = now + it->interval;
    t.handler->onTimer();
  }
}

tresult TPlugFrame::queryInterface(const char* iid, void** obj) {
  // The run loop is a separate member rather than a base of the frame, so it is answered here and
  // the reference is counted on it.
  if (SameUid(iid, kRunLoopIid)) {
    runLoop_.addRef();
    *obj = static_cast<IRunLoop*>(&runLoop_);
    return kResultOk;
  }
  return Answer(iid, kPlugFrameIid, obj);
}

tresult TPlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
  if (!view || !newSize) return kResultFalse;
  // Stored before the view is told, so the new size is already in place if onSize calls back into
  // the host.
  width_ = newSize->right - newSize->left;
  height_ = newSize->bottom - newSize->top;
  return view->onSize(newSize);
}

}  // namespace qv::vst3

/*
 * Gives a plug-in the callback objects it expects from a host, all built on one template that
 * counts references and answers interface queries. Only messages delete themselves on their last
 * release here; the other objects belong to whoever declared them. For parameters, the host clears
 * a change list, adds values to it and passes it with a block, and the plug-in reads it back as
 * one queue per parameter. Edits made in the editor go the other way, through the component
 * handler's callback. The plug frame holds the run loop and keeps a size until the host collects
 * it.
 */
#pragma once
// The host-side objects a VST 3 plug-in talks to: the host application with its messages and
// attribute lists, memory streams for states, parameter changes for the audio thread, the
// component handler, and the plug frame with the X11 run loop.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fxhost/io/vst3_abi.h"

namespace qv::vst3 {

// Threads: helper's main; the parameter changes (TParamQueue, TParamChanges) also helper's audio
// Reference counting for objects we create on the plug-in's request; our long-lived objects
// keep a count too but belong to their owner.
template <typename Interface>
class TObject : public Interface {
 public:
  // Virtual so that the delete in release() runs the destructor of the concrete class.
  virtual ~TObject() = default;
  uint32_t addRef() override { return ++refs_; }
  uint32_t release() override {
    // The count is copied to a local because the object may be gone after the delete, so refs_
    // must not be read again.
    const uint32_t left = --refs_;
    if (left == 0 && owned_) delete this;
    return left;
  }

 protected:
  explicit TObject(bool deleteOnLastRelease) : owned_(deleteOnLastRelease) {}
  // A successful answer adds a reference that the caller must release. A failed one sets the
  // output to null and leaves the count as it was.
  tresult Answer(const char* iid, const TUID& mine, void** obj) {
    if (SameUid(iid, mine) || SameUid(iid, kFUnknownIid)) {
      addRef();
      *obj = this;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }

 private:
  // Starts at 1, the creator's own reference, so an object handed to the plug-in dies when the
  // plug-in releases that one.
  std::atomic<uint32_t> refs_{1};
  bool owned_;
};

class TMemoryStream final : public TObject<IBStream> {
 public:
  // Position 0 is where each new stream starts, so a second reader of the same bytes gets a stream
  // of its own. Releases by the plug-in never delete it, which lets callers keep it on the stack.
  explicit TMemoryStream(std::string data = {}) : TObject(false), data_(std::move(data)) {}
  tresult queryInterface(const char* iid, void** obj) override { return Answer(iid, kBStreamIid, obj); }
  tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) override;
  tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) override;
  tresult seek(int64_t pos, int32_t mode, int64_t* result) override;
  tresult tell(int64_t* pos) override;
  const std::string& Data() const { return data_; }

 private:
  std::string data_;
  size_t pos_ = 0;
};

class TAttributeList final : public TObject<IAttributeList> {
 public:
  // Pass true only for a list made with new. One that is a member of another object must pass
  // false, or the last release would delete memory that was never allocated on its own.
  explicit TAttributeList(bool owned) : TObject(owned) {}
  tresult queryInterface(const char* iid, void** obj) override { return Answer(iid, kAttributeListIid, obj); }
  tresult setInt(const char* id, int64_t value) override;
  tresult getInt(const char* id, int64_t& value) override;
  tresult setFloat(const char* id, double value) override;
  tresult getFloat(const char* id, double& value) override;
  tresult setString(const char* id, const char16* string) override;
  tresult getString(const char* id, char16* string, uint32_t sizeInBytes) override;
  tresult setBinary(const char* id, const void* data, uint32_t sizeInBytes) override;
  tresult getBinary(const char* id, const void*& data, uint32_t& sizeInBytes) override;

 private:
  std::map<std::string, int64_t> ints_;
  std::map<std::string, double> floats_;
  std::map<std::string, std::u16string> strings_;
  std::map<std::string, std::string> binaries_;
};

class TMessage final : public TObject<IMessage> {
 public:
  // The message frees itself on its last release and takes the attribute list with it, since the
  // list is a member and passes false.
  TMessage() : TObject(true), attributes_(false) {}
  tresult queryInterface(const char* iid, void** obj) override { return Answer(iid, kMessageIid, obj); }
  // The pointer stays valid only until the next setMessageID or the end of the message.
  FIDString getMessageID() override { return id_.c_str(); }
  // A null id becomes an empty string, because assigning a null pointer to std::string is
  // undefined.
  void setMessageID(FIDString id) override { id_ = id ? id : ""; }
  // No reference is added here, so the caller borrows the list and must not use it after the
  // message is gone.
  IAttributeList* getAttributes() override { return &attributes_; }

 private:
  std::string id_;
  TAttributeList attributes_;
};

class THostApplication final : public TObject<IHostApplication> {
 public:
  THostApplication() : TObject(false) {}
  tresult queryInterface(const char* iid, void** obj) override {
    return Answer(iid, kHostApplicationIid, obj);
  }
  tresult getName(String128 name) override;
  tresult createInstance(char cid[16], char iid[16], void** obj) override;
};

// Parameter changes for one block, in storage fixed before the audio starts.
class TParamQueue final : public TObject<IParamValueQueue> {
 public:
  TParamQueue() : TObject(false) {}
  tresult queryInterface(const char*, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  ParamID getParameterId() override { return id_; }
  // A queue holds at most one point: there is one value slot, and used_ tells whether it is
  // filled.
  int32_t getPointCount() override { return used_ ? 1 : 0; }
  tresult getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value) override;
  tresult addPoint(int32_t sampleOffset, ParamValue value, int32_t& index) override;
  void Set(ParamID id, ParamValue v) {
    id_ = id;
    value_ = v;
    used_ = true;
  }
  // Only the flag is reset. The id and value stay behind until the next Set overwrites them.
  void Clear() { used_ = false; }

 private:
  ParamID id_ = 0;
  ParamValue value_ = 0;
  bool used_ = false;
};

class TParamChanges final : public TObject<IParameterChanges> {
 public:
  // The array is a member of this size, so using the list needs no allocation on the audio thread.
  static constexpr int kMax = 128;
  TParamChanges() : TObject(false) {}
  tresult queryInterface(const char*, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  int32_t getParameterCount() override { return count_; }
  // Indexes outside 0 to count_ - 1 give null. With three parameters, 0 to 2 return a queue and 3
  // returns null, even though the array has more slots.
  IParamValueQueue* getParameterData(int32_t index) override {
    return index >= 0 && index < count_ ? &queues_[index] : nullptr;
  }
  IParamValueQueue* addParameterData(const ParamID& id, int32_t& index) override;
  // The latest value per parameter wins within one block.
  void Add(ParamID id, ParamValue value);
  void Clear();

 private:
  TParamQueue queues_[kMax];
  int32_t count_ = 0;
};

class TComponentHandler final : public TObject<IComponentHandler> {
 public:
  explicit TComponentHandler(std::function<void(ParamID, ParamValue)> edited)
      : TObject(false), edited_(std::move(edited)) {}
  tresult queryInterface(const char* iid, void** obj) override {
    return Answer(iid, kComponentHandlerIid, obj);
  }
  tresult beginEdit(ParamID) override { return kResultOk; }
  // Runs the callback at once on the calling thread, so the callback's thread rules bind the
  // plug-in's call too. The function given to the constructor must not be empty.
  tresult performEdit(ParamID id, ParamValue v) override {
    edited_(id, v);
    return kResultOk;
  }
  tresult endEdit(ParamID) override { return kResultOk; }
  tresult restartComponent(int32_t) override { return kResultOk; }

 private:
  std::function<void(ParamID, ParamValue)> edited_;
};

// The file descriptors and timers the editor registers; the helper's main loop runs them.
class TRunLoop final : public TObject<IRunLoop> {
 public:
  TRunLoop() : TObject(false) {}
  tresult queryInterface(const char* iid, void** obj) override { return Answer(iid, kRunLoopIid, obj); }
  tresult registerEventHandler(IEventHandler* handler, int fd) override;
  tresult unregisterEventHandler(IEventHandler* handler) override;
  tresult registerTimer(ITimerHandler* handler, uint64_t milliseconds) override;
  tresult unregisterTimer(ITimerHandler* handler) override;
  std::vector<int> Fds() const;
  void Run();  // handlers whose descriptor is readable, timers that are due

 private:
  using Clock = std::chrono::steady_clock;
  struct TEvent {
    IEventHandler* handler;
    int fd;
  };
  struct TTimer {
    ITimerHandler* handler;
    std::chrono::milliseconds interval;
    // Measured on the steady clock, so setting the system time neither delays a timer nor fires it
    // early.
    Clock::time_point due;
  };
  std::vector<TEvent> events_;
  std::vector<TTimer> timers_;
};

class TPlugFrame final : public TObject<IPlugFrame> {
 public:
  TPlugFrame() : TObject(false) {}
  tresult queryInterface(const char* iid, void** obj) override;
  tresult resizeView(IPlugView* view, ViewRect* newSize) override;
  TRunLoop& RunLoop() { return runLoop_; }
  // Hands the stored size over once and resets it, so 0 by 0 means nothing is pending. After a
  // stored 800 by 600, the first call gives those numbers and the next gives 0 and 0.
  void TakeResize(int& w, int& h) {
    w = width_;
    h = height_;
    width_ = height_ = 0;
  }

 private:
  TRunLoop runLoop_;
  int width_ = 0, height_ = 0;
};

}  // namespace qv::vst3

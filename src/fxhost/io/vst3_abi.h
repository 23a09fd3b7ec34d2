/*
 * Sets out the contract by which host and plug-in call each other without sharing any compiled
 * code: reference-counted interfaces, plain records passed by pointer, and 16-byte identifiers. A
 * host starts at the factory, creates a component, and asks it through queryInterface for its
 * other sides, such as the audio processor. Stream objects carry state between them, and the
 * handler, frame and run loop are the calls that go back to the host. Since the two sides agree
 * only on memory layout, the order of virtual methods and of fields must not change.
 */
#pragma once
// The VST 3 interfaces a host of one audio effect uses, declared from their public
// documentation: abstract classes whose virtual tables match the plug-ins' own, and the
// interface identifiers. Our own declarations.
#include <cstdint>
#include <cstring>

namespace qv::vst3 {

// Threads: the plug-in is called on helper's main, its process on helper's audio (fx_plugin.h)
using tresult = int32_t;
using TBool = uint8_t;
using char16 = char16_t;
using String128 = char16[128];
using ParamID = uint32_t;
using ParamValue = double;
using FIDString = const char*;

// Success is zero, so compare results with kResultOk; used as a condition, a tresult reads the
// wrong way round.
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kNotImplemented = 3;

// An interface identifier: four 32-bit words, each stored most significant byte first.
struct TUID {
  // Raw bytes with no terminator, which may include zeros, so string functions don't work on them.
  char bytes[16];
};
// Shifts by 24, 16, 8 and 0 pick a word's bytes from the top down, whatever the machine's byte
// order. For kFUnknownIid the third word puts 0xC0 in bytes[8], and the fourth puts 0x46 in
// bytes[15].
constexpr TUID MakeUid(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  TUID u{};
  const uint32_t w[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) u.bytes[i * 4 + j] = static_cast<char>((w[i] >> (24 - 8 * j)) & 0xff);
  return u;
}
// The pointer must lead to at least 16 readable bytes.
inline bool SameUid(const void* a, const TUID& b) { return std::memcmp(a, b.bytes, 16) == 0; }

// These must match the plug-in's values bit for bit: with one wrong digit, queryInterface simply
// reports that the interface isn't there.
inline constexpr TUID kFUnknownIid = MakeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
inline constexpr TUID kPluginBaseIid = MakeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
inline constexpr TUID kPluginFactoryIid = MakeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr TUID kPluginFactory2Iid = MakeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr TUID kComponentIid = MakeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr TUID kAudioProcessorIid = MakeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr TUID kEditControllerIid = MakeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline constexpr TUID kConnectionPointIid = MakeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
inline constexpr TUID kComponentHandlerIid = MakeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
inline constexpr TUID kPlugViewIid = MakeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
inline constexpr TUID kPlugFrameIid = MakeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
inline constexpr TUID kHostApplicationIid = MakeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
inline constexpr TUID kBStreamIid = MakeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr TUID kRunLoopIid = MakeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
inline constexpr TUID kMessageIid = MakeUid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
inline constexpr TUID kAttributeListIid = MakeUid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);

// The root of every interface here, so its three methods take the first three table slots. There
// is no virtual destructor on purpose of layout: it would add slots and shift those after it.
// Objects end through release, never through delete on an interface pointer.
class FUnknown {
 public:
  virtual tresult queryInterface(const char* iid, void** obj) = 0;
  virtual uint32_t addRef() = 0;
  virtual uint32_t release() = 0;
};

// Methods of a derived interface follow those of its base, so initialize is slot 3 and terminate
// slot 4, counting from 0.
class IPluginBase : public FUnknown {
 public:
  // The context is the host's own object; a plug-in queries it for interfaces such as
  // IHostApplication. A successful initialize is paired with terminate before the last release.
  virtual tresult initialize(FUnknown* context) = 0;
  virtual tresult terminate() = 0;
};

struct PFactoryInfo {
  char vendor[64];
  char url[256];
  char email[128];
  int32_t flags;
};

struct PClassInfo {
  char cid[16];
  int32_t cardinality;
  char category[32];
  char name[64];
};

// Begins with the same fields as PClassInfo, 16 + 4 + 32 + 64 = 116 bytes, and then adds its own.
struct PClassInfo2 {
  char cid[16];
  int32_t cardinality;
  char category[32];
  char name[64];
  uint32_t classFlags;
  char subCategories[128];
  char vendor[64];
  char version[64];
  char sdkVersion[64];
};

class IPluginFactory : public FUnknown {
 public:
  virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
  virtual int32_t countClasses() = 0;
  virtual tresult getClassInfo(int32_t index, PClassInfo* info) = 0;
  // Both identifiers are typed as strings but point to 16 raw bytes. A successful call hands the
  // caller a reference, which it must release.
  virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

// Reached by queryInterface from a plain factory; a plug-in may not offer it, so a host needs
// getClassInfo to fall back on.
class IPluginFactory2 : public IPluginFactory {
 public:
  virtual tresult getClassInfo2(int32_t index, PClassInfo2* info) = 0;
};

class IBStream : public FUnknown {
 public:
  virtual tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) = 0;
  virtual tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) = 0;
  // Mode 0 counts from the start, 1 from the current position and 2 from the end.
  virtual tresult seek(int64_t pos, int32_t mode, int64_t* result) = 0;
  virtual tresult tell(int64_t* pos) = 0;
};

// These go into the int32_t type and dir arguments of the bus methods.
enum MediaType : int32_t { kAudio = 0, kEvent = 1 };
enum BusDirection : int32_t { kInput = 0, kOutput = 1 };

// The name holds 128 units of 16 bits, 256 bytes, so busType sits at offset 268.
struct BusInfo {
  int32_t mediaType;
  int32_t direction;
  int32_t channelCount;
  String128 name;
  int32_t busType;
  uint32_t flags;
};

struct RoutingInfo {
  int32_t mediaType;
  int32_t busIndex;
  int32_t channel;
};

// The processing half of a plug-in. Its saved state is also given to the edit controller through
// setComponentState, so that both halves show the same values.
class IComponent : public IPluginBase {
 public:
  virtual tresult getControllerClassId(char classId[16]) = 0;
  virtual tresult setIoMode(int32_t mode) = 0;
  virtual int32_t getBusCount(int32_t type, int32_t dir) = 0;
  virtual tresult getBusInfo(int32_t type, int32_t dir, int32_t index, BusInfo& bus) = 0;
  virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
  virtual tresult activateBus(int32_t type, int32_t dir, int32_t index, TBool state) = 0;
  // Setup comes before activation: bus arrangements and setupProcessing are for the inactive
  // state.
  virtual tresult setActive(TBool state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
};

using SpeakerArrangement = uint64_t;
// One bit stands for one speaker, so the number of set bits is the channel count. Stereo is 3,
// bits 0 and 1; mono has a bit of its own, 1 << 19 = 524288, and is not half of stereo.
inline constexpr SpeakerArrangement kStereo = 3;
inline constexpr SpeakerArrangement kMono = 1 << 19;

struct ProcessSetup {
  int32_t processMode;
  int32_t symbolicSampleSize;
  // An upper limit: a later process call may bring fewer samples but not more.
  int32_t maxSamplesPerBlock;
  double sampleRate;
};

// The pointer leads to numChannels channel pointers. silenceFlags has one bit per channel, so 3
// marks both channels of a stereo bus as silent.
struct AudioBusBuffers {
  int32_t numChannels;
  uint64_t silenceFlags;
  float** channelBuffers32;
};

// The changes of one parameter within one block, each a sample offset and a normalized value.
class IParamValueQueue : public FUnknown {
 public:
  virtual ParamID getParameterId() = 0;
  virtual int32_t getPointCount() = 0;
  virtual tresult getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value) = 0;
  virtual tresult addPoint(int32_t sampleOffset, ParamValue value, int32_t& index) = 0;
};

class IParameterChanges : public FUnknown {
 public:
  virtual int32_t getParameterCount() = 0;
  virtual IParamValueQueue* getParameterData(int32_t index) = 0;
  virtual IParamValueQueue* addParameterData(const ParamID& id, int32_t& index) = 0;
};

// Everything for one block. Inputs and outputs are arrays of numInputs and numOutputs buses, not
// of channels. The untyped pointers at the end keep their places because the plug-in reads the
// record by offset.
struct ProcessData {
  int32_t processMode;
  int32_t symbolicSampleSize;
  int32_t numSamples;
  int32_t numInputs;
  int32_t numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  void* inputEvents;
  void* outputEvents;
  void* processContext;
};

class IAudioProcessor : public FUnknown {
 public:
  // A plug-in may refuse the layout; getBusArrangement then tells what it uses instead.
  virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32_t numIns, SpeakerArrangement* outputs,
                                     int32_t numOuts) = 0;
  virtual tresult getBusArrangement(int32_t dir, int32_t index, SpeakerArrangement& arr) = 0;
  virtual tresult canProcessSampleSize(int32_t symbolicSampleSize) = 0;
  virtual uint32_t getLatencySamples() = 0;
  virtual tresult setupProcessing(ProcessSetup& setup) = 0;
  // Switched on after setActive and off before it is deactivated.
  virtual tresult setProcessing(TBool state) = 0;
  virtual tresult process(ProcessData& data) = 0;
  virtual uint32_t getTailSamples() = 0;
};

// Values are normalized to 0 to 1. A stepCount of 0 means continuous; otherwise there is one more
// state than steps, so 3 gives 0, 1/3, 2/3 and 1.
struct ParameterInfo {
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  int32_t stepCount;
  ParamValue defaultNormalizedValue;
  int32_t unitId;
  int32_t flags;
};

// Calls from the plug-in's controller to the host; a user's gesture is one beginEdit, any number
// of performEdit and one endEdit.
class IComponentHandler : public FUnknown {
 public:
  virtual tresult beginEdit(ParamID id) = 0;
  virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
  virtual tresult endEdit(ParamID id) = 0;
  virtual tresult restartComponent(int32_t flags) = 0;
};

// Width is right - left. The order of fields differs from the VST 2 Rect, which starts with top.
struct ViewRect {
  int32_t left, top, right, bottom;
};

// Declared ahead because the frame and the view name each other.
class IPlugView;

class IPlugFrame : public FUnknown {
 public:
  virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

// The frame should be set before attached, since a view may look for the run loop through it while
// it attaches. A successful attached is paired with removed.
class IPlugView : public FUnknown {
 public:
  virtual tresult isPlatformTypeSupported(FIDString type) = 0;
  virtual tresult attached(void* parent, FIDString type) = 0;
  virtual tresult removed() = 0;
  virtual tresult onWheel(float distance) = 0;
  virtual tresult onKeyDown(char16 key, int16_t keyCode, int16_t modifiers) = 0;
  virtual tresult onKeyUp(char16 key, int16_t keyCode, int16_t modifiers) = 0;
  virtual tresult getSize(ViewRect* size) = 0;
  virtual tresult onSize(ViewRect* newSize) = 0;
  virtual tresult onFocus(TBool state) = 0;
  virtual tresult setFrame(IPlugFrame* frame) = 0;
  virtual tresult canResize() = 0;
  virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

class IEditController : public IPluginBase {
 public:
  virtual tresult setComponentState(IBStream* state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
  virtual int32_t getParameterCount() = 0;
  virtual tresult getParameterInfo(int32_t paramIndex, ParameterInfo& info) = 0;
  virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
  virtual tresult getParamValueByString(ParamID id, char16* string, ParamValue& valueNormalized) = 0;
  virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
  virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
  virtual ParamValue getParamNormalized(ParamID id) = 0;
  virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
  virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
  // May return null when there is no editor; otherwise the caller holds a reference to release.
  virtual IPlugView* createView(FIDString name) = 0;
};

class IAttributeList : public FUnknown {
 public:
  virtual tresult setInt(const char* id, int64_t value) = 0;
  virtual tresult getInt(const char* id, int64_t& value) = 0;
  virtual tresult setFloat(const char* id, double value) = 0;
  virtual tresult getFloat(const char* id, double& value) = 0;
  virtual tresult setString(const char* id, const char16* string) = 0;
  // The size is in bytes, not characters: 256 for a String128.
  virtual tresult getString(const char* id, char16* string, uint32_t sizeInBytes) = 0;
  virtual tresult setBinary(const char* id, const void* data, uint32_t sizeInBytes) = 0;
  virtual tresult getBinary(const char* id, const void*& data, uint32_t& sizeInBytes) = 0;
};

class IMessage : public FUnknown {
 public:
  virtual FIDString getMessageID() = 0;
  virtual void setMessageID(FIDString id) = 0;
  virtual IAttributeList* getAttributes() = 0;
};

class IConnectionPoint : public FUnknown {
 public:
  virtual tresult connect(IConnectionPoint* other) = 0;
  virtual tresult disconnect(IConnectionPoint* other) = 0;
  virtual tresult notify(IMessage* message) = 0;
};

class IHostApplication : public FUnknown {
 public:
  virtual tresult getName(String128 name) = 0;
  virtual tresult createInstance(char cid[16], char iid[16], void** obj) = 0;
};

class IEventHandler : public FUnknown {
 public:
  virtual void onFDIsSet(int fd) = 0;
};

class ITimerHandler : public FUnknown {
 public:
  virtual void onTimer() = 0;
};

// Lets a plug-in on Linux have its file descriptors and timers served by the host's loop instead
// of running one of its own.
class IRunLoop : public FUnknown {
 public:
  virtual tresult registerEventHandler(IEventHandler* handler, int fd) = 0;
  virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
  virtual tresult registerTimer(ITimerHandler* handler, uint64_t milliseconds) = 0;
  virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
};

}  // namespace qv::vst3

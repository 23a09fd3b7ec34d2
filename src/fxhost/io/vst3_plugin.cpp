// The VST 3 host: the bundle's module entry, its factory, the component and its edit
// controller, parameter changes both ways, the editor view with its frame and run loop.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "fxhost/io/fx_plugin.h"
#include "platform/spsc_queue.h"
#include "fxhost/io/vst3_objects.h"
#include "song/regular_file.h"

namespace qv {
namespace {

using namespace vst3;

constexpr const char* kAudioModuleClass = "Audio Module Class";
constexpr const char* kX11Window = "X11EmbedWindowID";

// Asks an object for another of its interfaces. A non-null result carries a reference that the
// caller must release; a null source or a refusal gives null.
template <typename T>
T* Query(FUnknown* from, const TUID& iid) {
  void* obj = nullptr;
  if (!from || from->queryInterface(iid.bytes, &obj) != kResultOk) return nullptr;
  return static_cast<T*>(obj);
}

struct TParamEdit {
  ParamID id;
  ParamValue value;
};

// Expects Load once, then Prepare, then Process, with Prepare allowed again to change rate or
// block size. Main and audio thread meet in toAudio_, which has one producer and one consumer:
// Edited pushes on the main thread and Process pops on the audio thread.
class TVst3Plugin final : public IFxPlugin {
 public:
  // Teardown runs against the order of Load. The editor goes first because its view comes from the
  // controller, and processing stops before the component is deactivated. The library is closed
  // last, since the code behind each plug-in object lives in it. Null checks let this run after a
  // Load that stopped halfway.
  ~TVst3Plugin() override {
    CloseEditor();
    if (processor_ && active_) {
      processor_->setProcessing(0);
      component_->setActive(0);
    }
    // Disconnected before either side terminates, so neither half keeps a pointer to a peer that
    // is shutting down.
    if (compPoint_ && ctrlPoint_) {
      compPoint_->disconnect(ctrlPoint_);
      ctrlPoint_->disconnect(compPoint_);
    }
    for (FUnknown* p : {static_cast<FUnknown*>(compPoint_), static_cast<FUnknown*>(ctrlPoint_),
                        static_cast<FUnknown*>(processor_)})
      if (p) p->release();
    if (controller_) {
      // handler_ is a member of this object, so the controller has to drop its pointer before the
      // member is destroyed.
      controller_->setComponentHandler(nullptr);
      // When component and controller are one object, the component's terminate below already
      // covers it, and a second call would terminate it twice.
      if (separateController_) controller_->terminate();
      controller_->release();
    }
    if (component_) {
      component_->terminate();
      component_->release();
    }
    if (factory_) factory_->release();
    if (lib_) {
      // ModuleExit is optional, and it must run while the library is still mapped.
      if (auto exitFn = reinterpret_cast<bool (*)()>(dlsym(lib_, "ModuleExit"))) exitFn();
      dlclose(lib_);
    }
  }

  bool Load(const std::string& bundle, TFxError& error);

  std::string Name() const override { return name_; }
  bool HasEditor() const override { return hasEditor_; }
  bool HasAudioOutput() const override { return outChannels_ > 0; }
  bool IsInstrument() const override { return instrument_; }

  bool Prepare(double sampleRate, unsigned maxFrames) override;
  unsigned Latency() const override { return latency_; }
  void Process(const float* const in[2], float* const out[2], unsigned frames) override;

  bool OpenEditor(unsigned long parent, int& width, int& height) override;
  void CloseEditor() override;
  void Idle() override { frame_.RunLoop().Run(); }
  // Fds() only reads, but RunLoop() is not const, hence the cast.
  std::vector<int> PollFds() const override { return const_cast<TPlugFrame&>(frame_).RunLoop().Fds(); }
  void TakeResize(int& width, int& height) override { frame_.TakeResize(width, height); }

  std::string GetState() override;
  bool SetState(const std::string& state) override;
  int NumParams() const override { return controller_ ? controller_->getParameterCount() : 0; }
  double GetParam(int index) override;
  void SetParam(int index, double value) override;

 private:
  // Turns a position in the controller's list into the parameter's id, which is what the
  // processor, the edits and the saved state use. Fails without a controller or when the plug-in
  // refuses the index.
  bool Id(int index, ParamID& id) {
    ParameterInfo info{};
    if (!controller_ || controller_->getParameterInfo(index, info) != kResultOk) return false;
    id = info.id;
    return true;
  }
  // From the editor or from us, on the main thread: to the processor with the next block,
  // and remembered for the saved state.
  void Edited(ParamID id, ParamValue v) {
    // The map keeps the last value per id while the queue gets each change. Setting id 7 to 0.2
    // and then 0.5 leaves one map entry, 0.5, and pushes two edits.
    edits_[id] = v;
    toAudio_.Push({id, v});
  }

  void* lib_ = nullptr;
  IPluginFactory* factory_ = nullptr;
  IComponent* component_ = nullptr;
  IAudioProcessor* processor_ = nullptr;
  IEditController* controller_ = nullptr;
  IConnectionPoint* compPoint_ = nullptr;
  IConnectionPoint* ctrlPoint_ = nullptr;
  bool separateController_ = false;
  IPlugView* view_ = nullptr;
  std::string name_;
  bool hasEditor_ = false;
  bool instrument_ = false;
  bool active_ = false;
  unsigned latency_ = 0;  // the processor's own, once active
  int inBuses_ = 0, outBuses_ = 0;
  int inChannels_ = 0, outChannels_ = 0;

  THostApplication host_;
  // The lambda captures this, so the plugin object must stay at one address for its whole life.
  TComponentHandler handler_{[this](ParamID id, ParamValue v) { Edited(id, v); }};
  TPlugFrame frame_;
  TParamChanges changes_, outChanges_;
  TSpscQueue<TParamEdit, 1024> toAudio_;
  std::map<ParamID, ParamValue> edits_;
  std::vector<std::vector<float>> inBuf_, outBuf_;
  std::vector<float*> inPtr_, outPtr_;
  std::vector<AudioBusBuffers> inBus_, outBus_;
};

// On failure it fills error and returns false, leaving what it has acquired in the members for the
// destructor to release.
bool TVst3Plugin::Load(const std::string& bundle, TFxError& error) {
  const std::string binary = Vst3BundleBinary(bundle);
  if (binary.empty()) {
    error = {EFxError::NoBinary, bundle};
    return false;
  }
  // Opened and closed again only to learn whether the file is refused. This has to come before
  // dlopen, which already runs the library's initialisers.
  TRegularFile file;
  if (TReadFailure why = file.Open(binary)) {
    error = {EFxError::FileRefused, binary, why.Reason};
    return false;
  }
  file.Close();
  // RTLD_NOW makes unresolved symbols fail here and not in the middle of playback. RTLD_LOCAL
  // keeps entry points that share a name across plug-ins, such as GetPluginFactory, from resolving
  // to one another.
  lib_ = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib_) {
    const char* why = dlerror();
    error = {EFxError::NotLoadable, binary, why ? why : ""};
    return false;
  }
  auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(lib_, "ModuleEntry"));
  auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(lib_, "GetPluginFactory"));
  // GetPluginFactory is required and ModuleEntry is optional, but if present it must succeed
  // before the factory is requested.
  if (!getFactory || (entry && !entry(lib_))) {
    error = {EFxError::NoVst3Entry, binary};
    return false;
  }
  factory_ = getFactory();
  if (!factory_) {
    error = {EFxError::NoFactory, binary};
    return false;
  }
  // Optional newer interface, used only to read the sub-categories; a plug-in without it loads but
  // is not marked as an instrument.
  IPluginFactory2* factory2 = Query<IPluginFactory2>(factory_, kPluginFactory2Iid);
  const int32_t classes = factory_->countClasses();
  // Takes the first audio class that can be created; classes of another category or whose creation
  // fails are passed over.
  for (int32_t i = 0; i < classes && !component_; ++i) {
    PClassInfo info{};
    if (factory_->getClassInfo(i, &info) != kResultOk ||
        std::strncmp(info.category, kAudioModuleClass, 32) != 0)
      continue;
    void* obj = nullptr;
    if (factory_->createInstance(info.cid, kComponentIid.bytes, &obj) != kResultOk || !obj) continue;
    component_ = static_cast<IComponent*>(obj);
    // strnlen bounds the read, since a name that fills the whole array has no terminator.
    name_.assign(info.name, strnlen(info.name, sizeof info.name));
    PClassInfo2 info2{};
    if (factory2 && factory2->getClassInfo2(i, &info2) == kResultOk)
      instrument_ = std::string(info2.subCategories, strnlen(info2.subCategories, 128)).find("Instrument") !=
                    std::string::npos;
  }
  if (factory2) factory2->release();
  // initialize comes before the queries below, as the VST 3 life cycle asks.
  if (!component_ || component_->initialize(&host_) != kResultOk) {
    error = {EFxError::NoAudioEffect, binary};
    return false;
  }
  processor_ = Query<IAudioProcessor>(component_, kAudioProcessorIid);
  // Some plug-ins implement both halves in one object, which this query finds. Otherwise the
  // component names a controller class, and the factory creates it as a second object with its own
  // initialize and terminate.
  controller_ = Query<IEditController>(component_, kEditControllerIid);
  if (!controller_) {
    char cid[16];
    void* obj = nullptr;
    if (component_->getControllerClassId(cid) == kResultOk &&
        factory_->createInstance(cid, kEditControllerIid.bytes, &obj) == kResultOk && obj) {
      controller_ = static_cast<IEditController*>(obj);
      separateController_ = true;
      if (controller_->initialize(&host_) != kResultOk) {
        controller_->release();
        controller_ = nullptr;
      }
    }
  }
  if (!processor_) {
    error = {EFxError::NoProcessing, binary};
    return false;
  }
  if (controller_) {
    controller_->setComponentHandler(&handler_);
    // Only two separate objects need connecting, and only if both offer a connection point; a
    // single object already shares its own data.
    if (separateController_) {
      compPoint_ = Query<IConnectionPoint>(component_, kConnectionPointIid);
      ctrlPoint_ = Query<IConnectionPoint>(controller_, kConnectionPointIid);
      if (compPoint_ && ctrlPoint_) {
        compPoint_->connect(ctrlPoint_);
        ctrlPoint_->connect(compPoint_);
      }
    }
    // The component's state is passed to the controller so that both start from the same parameter
    // values. The second stream starts reading at position 0.
    TMemoryStream state;
    if (component_->getState(&state) == kResultOk) {
      TMemoryStream copy(state.Data());
      controller_->setComponentState(&copy);
    }
    // This view is created just to ask about X11 support and is released without being attached.
    // Without a controller hasEditor_ stays false, so OpenEditor may rely on controller_.
    if (IPlugView* view = controller_->createView("editor")) {
      hasEditor_ = view->isPlatformTypeSupported(kX11Window) == kResultOk;
      view->release();
    }
  }
  inBuses_ = component_->getBusCount(kAudio, kInput);
  outBuses_ = component_->getBusCount(kAudio, kOutput);
  BusInfo bus{};
  // Read here so that HasAudioOutput can answer before Prepare, which reads the count again once
  // the arrangement is settled.
  if (outBuses_ > 0 && component_->getBusInfo(kAudio, kOutput, 0, bus) == kResultOk)
    outChannels_ = bus.channelCount;
  return true;
}

bool TVst3Plugin::Prepare(double sampleRate, unsigned maxFrames) {
  // Bus arrangements and the processing setup may only change while the component is inactive, so
  // a repeated Prepare stops it first.
  if (active_) {
    processor_->setProcessing(0);
    component_->setActive(0);
    active_ = false;
  }
  // Stereo on the main buses where the plug-in agrees; whatever it keeps otherwise.
  std::vector<SpeakerArrangement> ins(inBuses_), outs(outBuses_);
  // Current arrangements are fetched first because the call below sets all buses at once; side
  // buses then keep theirs and only bus 0 is changed.
  for (int i = 0; i < inBuses_; ++i) processor_->getBusArrangement(kInput, i, ins[i]);
  for (int i = 0; i < outBuses_; ++i) processor_->getBusArrangement(kOutput, i, outs[i]);
  if (inBuses_ > 0) ins[0] = kStereo;
  if (outBuses_ > 0) outs[0] = kStereo;
  processor_->setBusArrangements(ins.data(), inBuses_, outs.data(), outBuses_);
  BusInfo bus{};
  inChannels_ =
      inBuses_ > 0 && component_->getBusInfo(kAudio, kInput, 0, bus) == kResultOk ? bus.channelCount : 0;
  outChannels_ =
      outBuses_ > 0 && component_->getBusInfo(kAudio, kOutput, 0, bus) == kResultOk ? bus.channelCount : 0;
  // Only the main bus is switched on. Three input buses get 1, 0, 0.
  for (int i = 0; i < inBuses_; ++i) component_->activateBus(kAudio, kInput, i, i == 0);
  for (int i = 0; i < outBuses_; ++i) component_->activateBus(kAudio, kOutput, i, i == 0);
  ProcessSetup setup{0 /* realtime */, 0 /* 32-bit */, static_cast<int32_t>(maxFrames), sampleRate};
  // Requiring at least one output channel here keeps the channel index in Process from going below
  // 0.
  if (processor_->setupProcessing(setup) != kResultOk || outChannels_ <= 0) return false;
  // Every bus gets buffers (inactive ones too), so no plug-in meets a null pointer.
  inBuf_.assign(std::max(inChannels_, 1), std::vector<float>(maxFrames));
  outBuf_.assign(std::max(outChannels_, 1), std::vector<float>(maxFrames));
  inPtr_.clear();
  outPtr_.clear();
  // Each layer stores addresses of the one before: pointers into the sample buffers, then bus
  // structs into the pointer arrays. The arrays must be complete before the buses take data(),
  // because growing them later would move them.
  for (auto& b : inBuf_) inPtr_.push_back(b.data());
  for (auto& b : outBuf_) outPtr_.push_back(b.data());
  inBus_.assign(inBuses_, AudioBusBuffers{0, 0, inPtr_.data()});
  outBus_.assign(outBuses_, AudioBusBuffers{0, 0, outPtr_.data()});
  if (inBuses_ > 0) inBus_[0].numChannels = inChannels_;
  if (outBuses_ > 0) outBus_[0].numChannels = outChannels_;
  component_->setActive(1);
  processor_->setProcessing(1);
  latency_ = processor_->getLatencySamples();
  active_ = true;
  return true;
}

// Needs a successful Prepare, and frames no larger than its maxFrames, since the buffers were
// sized for that. Both in and out must hold two channels.
void TVst3Plugin::Process(const float* const in[2], float* const out[2], unsigned frames) {
  // Input channels beyond the second repeat the right one: a four-channel input gets left, right,
  // right, right, and a mono input gets left only.
  for (int c = 0; c < inChannels_; ++c) std::copy(in[std::min(c, 1)], in[std::min(c, 1)] + frames, inPtr_[c]);
  changes_.Clear();
  outChanges_.Clear();  // meters and the like; the editor reads them from the plug-in itself
  // The edit is copied into the change list before Pop, because the pointer refers to a slot that
  // the producer may reuse afterwards.
  while (const TParamEdit* e = toAudio_.Front()) {
    changes_.Add(e->id, e->value);
    toAudio_.Pop();
  }
  ProcessData data{};
  data.numSamples = static_cast<int32_t>(frames);
  data.numInputs = inBuses_;
  data.numOutputs = outBuses_;
  data.inputs = inBus_.data();
  data.outputs = outBus_.data();
  data.inputParameterChanges = &changes_;
  data.outputParameterChanges = &outChanges_;
  if (processor_->process(data) != kResultOk) {
    // If the plug-in reports failure, the block passes through unprocessed.
    for (int c = 0; c < 2; ++c) std::copy(in[c], in[c] + frames, out[c]);
    return;
  }
  for (int c = 0; c < 2; ++c) {
    // A mono output feeds both sides, as min(1, 0) is 0. With six channels only the first two are
    // taken.
    const float* from = outPtr_[std::min(c, outChannels_ - 1)];
    std::copy(from, from + frames, out[c]);
  }
}

bool TVst3Plugin::OpenEditor(unsigned long parent, int& width, int& height) {
  if (!hasEditor_) return false;
  // There is one view_ at most, so an open editor is closed before the next is created.
  CloseEditor();
  view_ = controller_->createView("editor");
  if (!view_) return false;
  // Set before attaching, so that the plug-in can already reach the frame and its run loop while
  // it builds its window.
  view_->setFrame(&frame_);
  // The X11 window id travels as the pointer's value; it is not an address.
  if (view_->attached(reinterpret_cast<void*>(parent), kX11Window) != kResultOk) {
    view_->setFrame(nullptr);
    view_->release();
    view_ = nullptr;
    return false;
  }
  ViewRect r{};
  view_->getSize(&r);
  // The size is the difference of the edges: left 10 and right 810 give a width of 800.
  width = r.right - r.left;
  height = r.bottom - r.top;
  return true;
}

// Does nothing without an open view, so OpenEditor and the destructor call it unconditionally. The
// view leaves its parent window before it loses the frame and the last reference held here.
void TVst3Plugin::CloseEditor() {
  if (!view_) return;
  view_->removed();
  view_->setFrame(nullptr);
  view_->release();
  view_ = nullptr;
}

// Component state, controller state, and the parameters edited since the load: a change
// that has not reached the processor yet is in its state only through the last part.
std::string TVst3Plugin::GetState() {
  TMemoryStream comp, ctrl;
  component_->getState(&comp);
  if (controller_) controller_->getState(&ctrl);
  // Each part is preceded by its length as four bytes in the machine's own byte order. With 10
  // bytes of component state, no controller state and no edits, the result is 1 + 14 + 4 + 4 = 23
  // bytes.
  auto put = [](std::string& to, const std::string& part) {
    const uint32_t n = static_cast<uint32_t>(part.size());
    to.append(reinterpret_cast<const char*>(&n), sizeof n).append(part);
  };
  std::string edits;
  for (const auto& [id, v] : edits_) {
    // Id and value are appended one after the other rather than as a struct, so no padding enters
    // the state. SetState steps by the same two sizes.
    edits.append(reinterpret_cast<const char*>(&id), sizeof id);
    edits.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  std::string state = "3";
  put(state, comp.Data());
  put(state, ctrl.Data());
  put(state, edits);
  return state;
}

// The whole string is split and checked before the plug-in sees any of it, so a malformed state
// returns false and changes nothing.
bool TVst3Plugin::SetState(const std::string& state) {
  size_t at = 1;
  std::string parts[3];
  if (state.empty() || state[0] != '3') return false;
  for (std::string& part : parts) {
    uint32_t n;
    // at never exceeds the size, so the subtraction cannot wrap, whereas at + n could on a huge
    // length.
    if (state.size() - at < sizeof n) return false;
    std::memcpy(&n, state.data() + at, sizeof n);
    at += sizeof n;
    if (state.size() - at < n) return false;
    part = state.substr(at, n);
    at += n;
  }
  // Leftover bytes after the third part, or a part that does not divide into whole id and value
  // pairs, reject the state.
  if (at != state.size() || parts[2].size() % (sizeof(ParamID) + sizeof(ParamValue)) != 0) return false;
  TMemoryStream comp(parts[0]);
  component_->setState(&comp);
  if (controller_) {
    // The controller gets its own stream over the component's bytes, because the component may
    // have moved the first one's position.
    TMemoryStream copy(parts[0]), ctrl(parts[1]);
    controller_->setComponentState(&copy);
    if (!parts[1].empty()) controller_->setState(&ctrl);
  }
  // Edits are applied last so that they win over the values in both states. Passing them through
  // Edited sends them to the processor and keeps them for the next GetState.
  for (size_t i = 0; i < parts[2].size(); i += sizeof(ParamID) + sizeof(ParamValue)) {
    ParamID id;
    ParamValue v;
    std::memcpy(&id, parts[2].data() + i, sizeof id);
    std::memcpy(&v, parts[2].data() + i + sizeof id, sizeof v);
    if (controller_) controller_->setParamNormalized(id, v);
    Edited(id, v);
  }
  return true;
}

// Returns 0 when the index has no parameter, which looks the same as a parameter at its minimum.
double TVst3Plugin::GetParam(int index) {
  ParamID id;
  return Id(index, id) ? controller_->getParamNormalized(id) : 0;
}

void TVst3Plugin::SetParam(int index, double value) {
  ParamID id;
  if (!Id(index, id)) return;
  controller_->setParamNormalized(id, value);
  // The value is read back because the controller may have adjusted it, and the processor should
  // get what the controller now holds.
  Edited(id, controller_->getParamNormalized(id));
}

}  // namespace

// Finds the library inside a bundle directory: Echo.vst3 leads to Contents/x86_64-linux/Echo.so. A
// path that is not a directory is returned unchanged, and an empty result means no library was
// found.
std::string Vst3BundleBinary(const std::string& bundle) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root(bundle);
  if (!fs::is_directory(root, ec)) return bundle;
  const fs::path arch = root / "Contents" / "x86_64-linux";
  const fs::path named = arch / (root.stem().string() + ".so");
  if (fs::exists(named, ec)) return named.string();
  // Falls back to the first .so the directory lists, in no defined order. A missing directory sets
  // ec and yields no entries.
  for (const auto& entry : fs::directory_iterator(arch, ec))
    if (entry.path().extension() == ".so") return entry.path().string();
  return {};
}

std::unique_ptr<IFxPlugin> LoadVst3Plugin(const std::string& bundle, TFxError& error) {
  auto plugin = std::make_unique<TVst3Plugin>();
  // Returning null destroys the half-loaded plugin, and its destructor releases whatever Load had
  // acquired.
  if (!plugin->Load(bundle, error)) return nullptr;
  return plugin;
}

}  // namespace qv

// The LV2 host: one plug-in through lilv, its control ports at their defaults, a mono one as
// two instances (one a channel), its state as lilv's Turtle text.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "effects/io/lv2_features.h"
#include "effects/io/lv2_state_paths.h"
#include "effects/io/lv2_time.h"
#include "effects/io/lv2_world.h"
#include "fxhost/io/fx_plugin.h"
#include "fxhost/io/lv2_editor.h"

namespace qv {
namespace {

// The direction is part of the kind, so later loops need one comparison. Other covers port classes
// not handled here, which still get a buffer to connect to.
enum class EPort { AudioIn, AudioOut, ControlIn, ControlOut, AtomIn, AtomOut, Other };

struct TPort {
  EPort kind = EPort::Other;
  std::string symbol;
  bool position = false;  // an atom input that takes time:Position
  // NAN means the plug-in states no such limit or default; test with isnan before comparing.
  float min = NAN, max = NAN, def = NAN;
};

// The size of each atom port's buffer, header included.
constexpr uint32_t kAtomBytes = 8192;
constexpr const char* kStateUri = "urn:quintavel:lv2-state";
// The output controls go to the editor and the program at most this often.
constexpr auto kOutputsEvery = std::chrono::milliseconds(33);

// One instance and the buffers its ports are connected to.
struct TInstance {
  // Made with the instance object because its feature has to be in the list before the plug-in is
  // instantiated.
  std::unique_ptr<TLv2Worker> worker = std::make_unique<TLv2Worker>();
  LilvInstance* instance = nullptr;
  // The plug-in holds addresses into these three, so they are sized before the ports are connected
  // and must not be resized while the instance lives.
  std::vector<float> values;                 // a control port's value, by port index
  std::vector<std::vector<float>> audio;     // by port index (empty for other ports)
  std::vector<std::vector<uint64_t>> atoms;  // by port index, 8-byte aligned
  ~TInstance() {
    if (!instance) return;
    lilv_instance_deactivate(instance);
    worker.reset();  // joined before the instance it works for goes
    lilv_instance_free(instance);
  }
};

// Parameter values live in targets_, which the main thread and Process share without a lock;
// Process copies them into the instances' connected values at the start of a block and copies
// output controls back at its end. Load must succeed before anything else is called, and Prepare
// before real processing. Parameter indexes count input controls alone, while targets_ and ports_
// go by port index, with controls_ translating between them.
class TLv2Plugin final : public IFxPlugin {
 public:
  bool Load(const std::string& uriOrBundle, TFxError& error);

  std::string Name() const override { return name_; }
  bool HasEditor() const override { return editorKind_ != ELv2EditorKind::None; }
  bool HasAudioOutput() const override { return outs_ > 0; }
  bool IsInstrument() const override { return Lv2IsInstrument(world_, plugin_); }
  bool Prepare(double sampleRate, unsigned maxFrames) override;
  void Process(const float* const in[2], float* const out[2], unsigned frames) override;
  void SetTransport(const TFxTransport& transport) override {
    transport_ = transport;
    // Counting starts again from the given frame, and Process advances it by each block while
    // playing. With Frame 48000 and blocks of 512, the second block stands at 48512.
    frame_ = transport.Frame;
    positionDue_ = true;
  }
  unsigned Latency() const override { return latency_; }
  void SetStateFolder(const std::string& folder) override { stateFolder_ = folder; }
  bool OpenEditor(unsigned long parent, int& width, int& height) override;
  // Closing on request leaves editorClosed_ alone; that flag reports an editor that closed by
  // itself.
  void CloseEditor() override { editor_.reset(); }
  void Idle() override;
  void TakeResize(int& width, int& height) override {
    width = height = 0;
    if (editor_) editor_->TakeResize(width, height);
  }
  bool EditorExternal() const override { return editor_ && editor_->External(); }
  // Taking the moves empties the list, so each is told once.
  std::vector<std::pair<int, double>> TakeEditorMoves() override { return std::exchange(moves_, {}); }
  bool TakeEditorClosed() override { return std::exchange(editorClosed_, false); }
  std::vector<float> TakeOutputs() override;
  void MoveAsEditor(int index, double value) override {
    if (editor_ && Valid(index))
      editor_->WriteAsEditor(static_cast<uint32_t>(controls_[index]), static_cast<float>(value));
  }
  std::string GetState() override;
  bool SetState(const std::string& state) override;
  int NumParams() const override { return static_cast<int>(controls_.size()); }
  double GetParam(int index) override {
    return Valid(index) ? targets_[controls_[index]].load(std::memory_order_relaxed) : 0;
  }
  void SetParam(int index, double value) override {
    // The editor is shown the value as stored, after clamping, and not the one passed in. A
    // refused value leaves both as they were.
    if (SetTarget(index, value) && editor_)
      editor_->PortEvent(static_cast<uint32_t>(controls_[index]),
                         targets_[controls_[index]].load(std::memory_order_relaxed));
  }
  int ParamIndex(const std::string& name) const override;

 private:
  bool Valid(int index) const { return index >= 0 && index < NumParams(); }
  bool SetTarget(int index, double value);  // clamped to the port's range; false when refused
  void EditorWrote(uint32_t port, float value);
  bool Instantiate(double rate, unsigned frames);
  void MeasureLatency(unsigned frames);
  void ResetAtoms(TInstance& in);
  static const void* PortValue(const char* symbol, void* self, uint32_t* size, uint32_t* type);
  static void SetPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);

  // Declared first and so destroyed last: the plug-in, its instances and the editor rest on this
  // world. The editor, declared after the instances and features_, goes before them, as it may
  // hold the first instance and its features.
  TLv2World world_;
  const LilvPlugin* plugin_ = nullptr;
  std::string uri_, name_;
  std::vector<TPort> ports_;
  std::vector<int> controls_;                      // the input control ports, the parameters' order
  // Indexed like ports_, and also carries the output controls' latest values from Process to
  // TakeOutputs.
  std::unique_ptr<std::atomic<float>[]> targets_;  // a control input's value, by port index
  unsigned ins_ = 0, outs_ = 0;
  bool mono_ = false;  // one in and one out: an instance per channel
  bool wantsPosition_ = false;
  int latencyPort_ = -1;
  unsigned latency_ = 0;
  double rate_ = 0;
  unsigned frames_ = 0;
  std::unique_ptr<TLv2Features> features_;
  std::unique_ptr<TLv2TimeWriter> time_;  // when a port takes time:Position
  // Audio thread, once prepared: the song's transport, the frame it has counted on to, and
  // whether the plug-in is yet to hear of it (a change, or the first block).
  TFxTransport transport_;
  // Goes on counting through blocks passed dry, so the song position stays right when the plug-in
  // runs again.
  uint64_t frame_ = 0;
  bool positionDue_ = true;
  std::vector<std::unique_ptr<TInstance>> instances_;
  std::string stateFolder_;  // where the state's files go
  std::mutex stateLock_;  // held by the state's save and restore, which may not overlap a run
  ELv2EditorKind editorKind_ = ELv2EditorKind::None;
  std::unique_ptr<TLv2Editor> editor_;
  bool editorClosed_ = false;
  std::vector<std::pair<int, double>> moves_;  // made in the editor, not yet told
  std::vector<float> outputsTold_;             // by output port, in port order
  std::chrono::steady_clock::time_point outputsAt_{};
  LV2_URID floatType_ = 0, doubleType_ = 0, intType_ = 0, sequenceType_ = 0, chunkType_ = 0;
};

bool TLv2Plugin::Load(const std::string& uriOrBundle, TFxError& error) {
  plugin_ = FindLv2Plugin(world_, uriOrBundle, error);
  if (!plugin_) return false;
  uri_ = lilv_node_as_uri(lilv_plugin_get_uri(plugin_));
  const std::string binaryPath = Lv2BinaryPath(plugin_);
  std::error_code ec;
  // The error code overload reports a missing or unreadable path as false instead of throwing.
  if (binaryPath.empty() || !std::filesystem::is_regular_file(binaryPath, ec)) {
    error = {EFxError::Lv2NoBinary, binaryPath.empty() ? uri_ : binaryPath};
    return false;
  }
  if (const std::string missing = Lv2MissingFeature(plugin_); !missing.empty()) {
    error = {EFxError::Lv2MissingFeature, uri_, missing};
    return false;
  }
  const TLv2AudioPorts audio = Lv2AudioPorts(world_, plugin_);
  ins_ = audio.Inputs;
  outs_ = audio.Outputs;
  // Process handles one or two channels each way and relies on at least one of each, so other
  // counts stop here.
  if (ins_ < 1 || ins_ > 2 || outs_ < 1 || outs_ > 2) {
    error = {EFxError::ChannelCount, uri_, {}, static_cast<int>(ins_), static_cast<int>(outs_)};
    return false;
  }
  // One in and two out, or two in and one out, still run as a single instance; Process mixes or
  // doubles the channel.
  mono_ = ins_ == 1 && outs_ == 1;
  LilvNode* nameNode = lilv_plugin_get_name(plugin_);
  name_ = nameNode ? lilv_node_as_string(nameNode) : uri_;
  lilv_node_free(nameNode);

  const uint32_t n = lilv_plugin_get_num_ports(plugin_);
  ports_.resize(n);
  // lilv writes NaN where the plug-in gives no value, and TPort keeps it that way.
  std::vector<float> mins(n), maxs(n), defs(n);
  lilv_plugin_get_port_ranges_float(plugin_, mins.data(), maxs.data(), defs.data());
  LilvNode* audioClass = world_.Uri(LV2_CORE__AudioPort);
  LilvNode* controlClass = world_.Uri(LV2_CORE__ControlPort);
  LilvNode* atomClass = world_.Uri(LV2_ATOM__AtomPort);
  LilvNode* inputClass = world_.Uri(LV2_CORE__InputPort);
  const TLv2Node positionClass(world_.Uri(LV2_TIME__Position));
  bool anyPosition = false;
  targets_ = std::make_unique<std::atomic<float>[]>(n);
  for (uint32_t i = 0; i < n; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
    TPort& p = ports_[i];
    const bool input = lilv_port_is_a(plugin_, port, inputClass);
    if (lilv_port_is_a(plugin_, port, audioClass))
      p.kind = input ? EPort::AudioIn : EPort::AudioOut;
    else if (lilv_port_is_a(plugin_, port, controlClass))
      p.kind = input ? EPort::ControlIn : EPort::ControlOut;
    else if (lilv_port_is_a(plugin_, port, atomClass))
      p.kind = input ? EPort::AtomIn : EPort::AtomOut;
    p.symbol = lilv_node_as_string(lilv_port_get_symbol(plugin_, port));
    // Asked of atom inputs alone; an atom port that does not declare time:Position gets an empty
    // sequence.
    p.position = p.kind == EPort::AtomIn && lilv_port_supports_event(plugin_, port, positionClass.node);
    anyPosition = anyPosition || p.position;
    p.min = mins[i];
    p.max = maxs[i];
    p.def = defs[i];
    // The default, else the minimum, else 0, then held within the limits. With range 1 to 10 and
    // no default it starts at 1; a default of 20 would start at 10.
    float start = !std::isnan(p.def) ? p.def : !std::isnan(p.min) ? p.min : 0.f;
    if (!std::isnan(p.min)) start = std::max(start, p.min);
    if (!std::isnan(p.max)) start = std::min(start, p.max);
    targets_[i].store(start, std::memory_order_relaxed);
    // The position in controls_ becomes the parameter's index: if ports 2 and 5 are the input
    // controls, parameter 1 is port 5.
    if (p.kind == EPort::ControlIn) controls_.push_back(static_cast<int>(i));
  }
  for (LilvNode* node : {audioClass, controlClass, atomClass, inputClass}) lilv_node_free(node);
  wantsPosition_ = anyPosition;
  if (lilv_plugin_has_latency(plugin_))
    latencyPort_ = static_cast<int>(lilv_plugin_get_latency_port_index(plugin_));
  // Process copies back and connects a plain float for output controls, so a latency port of
  // another kind is ignored.
  if (latencyPort_ >= 0 && ports_[latencyPort_].kind != EPort::ControlOut) latencyPort_ = -1;
  // A trial at a common rate, so a plug-in that cannot start is reported at load. These instances
  // are kept, and Prepare reuses them if it is asked for the same rate and block size.
  if (!Instantiate(44100, 512)) {
    error = {EFxError::Lv2NotInstantiated, uri_};
    return false;
  }
  editorKind_ = Lv2EditorKind(world_, plugin_);
  return true;
}

bool TLv2Plugin::Instantiate(double rate, unsigned frames) {
  // The old instances go before features_ is replaced, since they were given features from the old
  // object.
  instances_.clear();
  features_ = std::make_unique<TLv2Features>(rate, frames);
  // These numbers come from this features_ object's map, so they are fetched again with each new
  // one and must not be kept across it.
  floatType_ = features_->Map(LV2_ATOM__Float);
  doubleType_ = features_->Map(LV2_ATOM__Double);
  intType_ = features_->Map(LV2_ATOM__Int);
  sequenceType_ = features_->Map(LV2_ATOM__Sequence);
  chunkType_ = features_->Map(LV2_ATOM__Chunk);
  time_ = wantsPosition_ ? std::make_unique<TLv2TimeWriter>(features_->MapFeature()) : nullptr;
  for (unsigned k = 0; k < (mono_ ? 2u : 1u); ++k) {
    auto in = std::make_unique<TInstance>();
    const std::vector<const LV2_Feature*> features = features_->Features({in->worker->Feature()});
    in->instance = lilv_plugin_instantiate(plugin_, rate, features.data());
    if (!in->instance) return false;
    in->values.assign(ports_.size(), 0.f);
    in->audio.resize(ports_.size());
    in->atoms.resize(ports_.size());
    for (uint32_t i = 0; i < ports_.size(); ++i) {
      // Control ports stay connected to their place in values; the other kinds replace this
      // address with a buffer below.
      void* where = &in->values[i];
      switch (ports_[i].kind) {
        case EPort::AudioIn:
        case EPort::AudioOut:
        case EPort::Other:  // a CV port and the like: silence in, and room for what comes out
          in->audio[i].assign(frames, 0.f);
          where = in->audio[i].data();
          break;
        case EPort::AtomIn:
        case EPort::AtomOut:
          // Held as 64-bit words to give atoms their alignment: 8192 bytes make 1024 words.
          in->atoms[i].assign(kAtomBytes / sizeof(uint64_t), 0);
          where = in->atoms[i].data();
          break;
        default:
          // Starting from targets_ keeps the parameters as set when the instances are rebuilt for
          // another rate.
          in->values[i] = targets_[i].load(std::memory_order_relaxed);
      }
      lilv_instance_connect_port(in->instance, i, where);
    }
    ResetAtoms(*in);
    // The worker interface can be asked for only once the instance exists, and is null for a
    // plug-in without one.
    in->worker->Start(static_cast<const LV2_Worker_Interface*>(
                          lilv_instance_get_extension_data(in->instance, LV2_WORKER__interface)),
                      lilv_instance_get_handle(in->instance));
    lilv_instance_activate(in->instance);
    instances_.push_back(std::move(in));
  }
  // Recorded after all instances are up. Process takes frames_ as the buffers' capacity, and
  // Prepare compares both to decide on a rebuild.
  rate_ = rate;
  frames_ = frames;
  return true;
}

// Run before every block, because the plug-in overwrites an output's header with what it wrote and
// an input must not show the last block's events again.
void TLv2Plugin::ResetAtoms(TInstance& in) {
  for (uint32_t i = 0; i < ports_.size(); ++i) {
    if (in.atoms[i].empty()) continue;
    auto* atom = reinterpret_cast<LV2_Atom*>(in.atoms[i].data());
    if (ports_[i].kind == EPort::AtomIn) {
      // An empty sequence: the size counts the body's fixed fields and no events. The body's zeros
      // mean frame time stamps.
      atom->size = sizeof(LV2_Atom_Sequence_Body);
      atom->type = sequenceType_;
      reinterpret_cast<LV2_Atom_Sequence*>(atom)->body = {0, 0};
    } else {
      // An output's size tells the plug-in how much room it has after the header: 8192 - 8 = 8184
      // bytes.
      atom->size = kAtomBytes - sizeof(LV2_Atom);
      atom->type = chunkType_;
    }
  }
}

bool TLv2Plugin::Prepare(double sampleRate, unsigned maxFrames) {
  if (sampleRate != rate_ || maxFrames != frames_) {
    editor_.reset();  // it may hold the instance that goes
    // Read from the old instances before Instantiate destroys them, then restored into the new
    // ones. The state carries what the plug-in keeps outside its ports, which targets_ cannot.
    const std::string state = GetState();
    if (!Instantiate(sampleRate, maxFrames)) return false;
    SetState(state);
  }
  // Measured even without a rebuild. The measuring block goes through Process, which moves frame_
  // on and clears positionDue_, hence the two lines after it.
  MeasureLatency(maxFrames);
  frame_ = transport_.Frame;
  positionDue_ = true;  // the first block tells where the song stands
  return true;
}

// The latency port is written by a run: one block of silence, after which the instances start
// afresh.
void TLv2Plugin::MeasureLatency(unsigned frames) {
  if (latencyPort_ < 0) return;
  std::vector<float> zeros(frames, 0.f), sink(frames);
  // Input and output are separate buffers, so Process connects them directly. Both outputs share
  // one sink, as the sound is thrown away.
  const float* in[2] = {zeros.data(), zeros.data()};
  float* out[2] = {sink.data(), sink.data()};
  Process(in, out, frames);
  const float reported = instances_[0]->values[latencyPort_];
  // A port may report nonsense: NaN, infinite, zero and negative values count as no latency.
  // Others are rounded, so 63.6 gives 64.
  latency_ = std::isfinite(reported) && reported > 0 ? static_cast<unsigned>(std::lround(reported)) : 0;
  for (auto& instance : instances_) {
    // Deactivating and activating again clears what the silent block left inside, such as filled
    // delay lines.
    lilv_instance_deactivate(instance->instance);
    lilv_instance_activate(instance->instance);
  }
}

void TLv2Plugin::Process(const float* const in[2], float* const out[2], unsigned frames) {
  // The audio thread must not wait for a save or restore, so it tries the lock and passes the
  // block through if it is taken. Holding it for the whole block is what keeps GetState and
  // SetState off a running instance.
  std::unique_lock lock(stateLock_, std::try_to_lock);
  if (!lock || frames > frames_) {  // the state is being saved or restored: this block dry
    for (int c = 0; c < 2; ++c) std::copy(in[c], in[c] + frames, out[c]);
    if (transport_.Playing) frame_ += frames;
    return;
  }
  // The track's own buffers are the ports' where they lie apart (no copy); a block run in place
  // goes through the instances' buffers, and so does one input that hears both channels.
  const bool apart = in[0] != out[0] && in[0] != out[1] && in[1] != out[0] && in[1] != out[1];
  unsigned direct = 0;  // outputs connected to out[], in order
  for (unsigned k = 0; k < instances_.size(); ++k) {
    TInstance& inst = *instances_[k];
    unsigned audioIn = 0;
    for (uint32_t i = 0; i < ports_.size(); ++i) {
      const EPort kind = ports_[i].kind;
      // Read once per block, so a parameter keeps one value throughout a run.
      if (kind == EPort::ControlIn) inst.values[i] = targets_[i].load(std::memory_order_relaxed);
      float* own = inst.audio[i].data();
      if (kind == EPort::AudioOut) {
        // Connected anew for each block, since the caller's buffers may differ from the last ones.
        // With a mono pair, instance 0 takes out[0] and instance 1 takes out[1], because direct
        // counts on across instances.
        lilv_instance_connect_port(inst.instance, i, apart && direct < 2 ? out[direct++] : own);
        continue;
      }
      if (kind != EPort::AudioIn) continue;
      if (!mono_ && ins_ == 1) {  // one input and two outputs: the track's two channels as one
        // Half of each channel keeps the level within range: 0.4 and 0.2 give 0.3, and two
        // full-scale channels give full scale and not double.
        for (unsigned f = 0; f < frames; ++f) own[f] = 0.5f * (in[0][f] + in[1][f]);
        lilv_instance_connect_port(inst.instance, i, own);
        continue;
      }
      // A mono instance takes the channel of its own number; otherwise the first audio input takes
      // the left channel and the second the right.
      const float* from = in[mono_ ? k : std::min(audioIn++, 1u)];
      if (!apart) std::copy(from, from + frames, own);
      // An input port is only read: the track's block stays as it is.
      lilv_instance_connect_port(inst.instance, i, apart ? const_cast<float*>(from) : own);
    }
    // Resetting comes before the position is written, as it would wipe the event from the
    // sequence.
    ResetAtoms(inst);
    if (positionDue_ && time_)
      for (uint32_t i = 0; i < ports_.size(); ++i)
        if (ports_[i].position) time_->Write(inst.atoms[i].data(), kAtomBytes, Lv2TimePoint(transport_, frame_, rate_));
    inst.worker->Deliver();
    lilv_instance_run(inst.instance, frames);
    inst.worker->EndRun();
  }
  // The first instance's output controls, for the main thread to read when it comes round.
  for (uint32_t i = 0; i < ports_.size(); ++i)
    if (ports_[i].kind == EPort::ControlOut)
      targets_[i].store(instances_[0]->values[i], std::memory_order_relaxed);
  // Cleared after the loop over instances, so both halves of a mono pair hear of the change.
  positionDue_ = false;
  if (transport_.Playing) frame_ += frames;
  if (apart) {
    if (direct == 1) std::copy(out[0], out[0] + frames, out[1]);  // one output: both channels
    return;
  }
  const float* outputs[2] = {};  // two instances of one output, or one of one or two
  unsigned count = 0;
  for (const auto& inst : instances_)
    for (uint32_t i = 0; i < ports_.size() && count < 2; ++i)
      if (ports_[i].kind == EPort::AudioOut) outputs[count++] = inst->audio[i].data();
  for (unsigned c = 0; c < 2; ++c) {
    // count is at least 1, as Load refuses a plug-in without audio outputs. With one output both
    // channels read outputs[0]; with two, channel 1 reads outputs[1].
    const float* from = outputs[std::min(c, count - 1)];
    // The copy waits until all instances have run: with in and out sharing memory, writing earlier
    // would overwrite input that the second instance has yet to read.
    std::copy(from, from + frames, out[c]);
  }
}

// Called by lilv while GetState saves, once per port symbol. Null tells it there is no value; the
// symbols of output controls and other ports end that way, as ParamIndex searches input controls
// alone.
const void* TLv2Plugin::PortValue(const char* symbol, void* self, uint32_t* size, uint32_t* type) {
  auto* p = static_cast<TLv2Plugin*>(self);
  const int index = p->ParamIndex(symbol);
  if (index < 0) return nullptr;
  *size = sizeof(float);
  *type = p->floatType_;
  // Points at the first instance's connected value, which GetState has just brought up to date.
  // lilv reads it while stateLock_ is still held.
  return &p->instances_[0]->values[p->controls_[index]];
}

// Called by lilv from within SetState, which holds stateLock_; SetParam writes the atomic target
// without taking that lock. Values go through the usual clamping, and an open editor is shown
// them.
void TLv2Plugin::SetPortValue(const char* symbol, void* self, const void* value, uint32_t size,
                              uint32_t type) {
  auto* p = static_cast<TLv2Plugin*>(self);
  const int index = p->ParamIndex(symbol);
  if (index < 0) return;
  // The size is checked with the type before the value is read. Types other than these three are
  // ignored, and the parameter keeps its value.
  if (type == p->floatType_ && size == sizeof(float))
    p->SetParam(index, *static_cast<const float*>(value));
  else if (type == p->doubleType_ && size == sizeof(double))
    p->SetParam(index, *static_cast<const double*>(value));
  else if (type == p->intType_ && size == sizeof(int32_t))
    p->SetParam(index, *static_cast<const int32_t*>(value));
}

std::string TLv2Plugin::GetState() {
  // Waits for a running block to end; blocks that come while it is held are passed dry.
  const std::lock_guard lock(stateLock_);
  // SetParam changes targets_ alone, and a block may not have run since, so the values PortValue
  // hands out are refreshed first.
  for (int index : controls_) instances_[0]->values[index] = targets_[index].load(std::memory_order_relaxed);
  const TLv2StatePaths paths(stateFolder_);
  // paths is a named local so that its features outlive the lilv call that uses them.
  const std::vector<const LV2_Feature*> features = features_->Features(paths.Features());
  // The first instance speaks for both of a mono pair; SetState gives its state to the two of
  // them.
  LilvState* state = lilv_state_new_from_instance(plugin_, instances_[0]->instance, features_->MapFeature(),
                                                  nullptr, nullptr, nullptr, nullptr, PortValue, this,
                                                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
  if (!state) return {};
  char* text = lilv_state_to_string(world_.world, features_->MapFeature(), features_->UnmapFeature(), state,
                                    kStateUri, nullptr);
  std::string result = text ? text : "";
  lilv_free(text);
  lilv_state_free(state);
  return result;
}

bool TLv2Plugin::SetState(const std::string& text) {
  // Parsed before the lock is taken, so blocks go dry just while the instances are restored. Text
  // that cannot be parsed changes nothing.
  LilvState* state = lilv_state_new_from_string(world_.world, features_->MapFeature(), text.c_str());
  if (!state) return false;
  {
    const std::lock_guard lock(stateLock_);
    const TLv2StatePaths paths(stateFolder_);
    const std::vector<const LV2_Feature*> features = features_->Features(paths.Features());
    // Both instances of a mono pair get the same state. The port values are thereby set twice
    // over, to the same result.
    for (const auto& inst : instances_)
      lilv_state_restore(state, inst->instance, SetPortValue, this, 0, features.data());
  }
  lilv_state_free(state);
  return true;
}

bool TLv2Plugin::SetTarget(int index, double value) {
  // NaN and infinity are refused before the clamp: an infinite value would otherwise turn into a
  // limit, and NaN could be stored.
  if (!Valid(index) || !std::isfinite(value)) return false;
  const TPort& p = ports_[controls_[index]];
  // A missing limit leaves that side open. In a range of 0 to 1, 1.7 is stored as 1 and the call
  // still succeeds.
  if (!std::isnan(p.min)) value = std::max<double>(value, p.min);
  if (!std::isnan(p.max)) value = std::min<double>(value, p.max);
  targets_[controls_[index]].store(static_cast<float>(value), std::memory_order_relaxed);
  return true;
}

bool TLv2Plugin::OpenEditor(unsigned long parent, int& width, int& height) {
  // The previous editor goes before the new one is made, so a failed opening leaves none.
  editor_.reset();
  if (instances_.empty()) return false;
  TLv2EditorTarget target;
  target.Plugin = plugin_;
  // The editor sees the first instance alone, even of a mono pair. The instance and features are
  // borrowed, which is why Prepare closes the editor before it rebuilds them.
  target.Instance = lilv_instance_get_handle(instances_[0]->instance);
  target.Descriptor = lilv_instance_get_descriptor(instances_[0]->instance);
  target.Features = features_.get();
  target.Write = [this](uint32_t port, float value) { EditorWrote(port, value); };
  editor_ = TLv2Editor::Open(world_, std::move(target), parent, width, height);
  if (!editor_) return false;
  // Shown every control's value now; the outputs follow when they next change.
  for (uint32_t i = 0; i < ports_.size(); ++i)
    if (ports_[i].kind == EPort::ControlIn || ports_[i].kind == EPort::ControlOut)
      editor_->PortEvent(i, targets_[i].load(std::memory_order_relaxed));
  // An empty list differs from any values, so the next TakeOutputs that is due tells them even if
  // they have not changed.
  outputsTold_.clear();
  return true;
}

void TLv2Plugin::EditorWrote(uint32_t port, float value) {
  // The port number comes from the editor, so it is checked before use. Past this test it is an
  // input control and thus found in controls_.
  if (port >= ports_.size() || ports_[port].kind != EPort::ControlIn) return;
  const int index = static_cast<int>(std::find(controls_.begin(), controls_.end(), static_cast<int>(port)) -
                                     controls_.begin());
  // Stored through SetTarget and not SetParam, which would send the value back to the editor that
  // wrote it.
  if (!SetTarget(index, value)) return;
  const double now = targets_[port].load(std::memory_order_relaxed);
  // One move a parameter since the last telling: its latest value.
  const auto same =
      std::find_if(moves_.begin(), moves_.end(), [index](const auto& m) { return m.first == index; });
  // Writes of 0.2 and then 0.5 to parameter 3 leave the single move (3, 0.5), so dragging a knob
  // does not grow the list.
  if (same != moves_.end())
    same->second = now;
  else
    moves_.emplace_back(index, now);
}

void TLv2Plugin::Idle() {
  // The editor is destroyed here, once its idle call has returned, and not from its closed
  // callback, which may run inside its own code.
  if (editor_ && !editor_->Idle()) {
    editor_.reset();
    editorClosed_ = true;
  }
}

std::vector<float> TLv2Plugin::TakeOutputs() {
  const auto now = std::chrono::steady_clock::now();
  // An empty result means nothing new: too soon, no output controls, or the same values as last
  // time.
  if (now - outputsAt_ < kOutputsEvery) return {};
  outputsAt_ = now;
  std::vector<float> values;
  for (uint32_t i = 0; i < ports_.size(); ++i)
    if (ports_[i].kind == EPort::ControlOut) values.push_back(targets_[i].load(std::memory_order_relaxed));
  if (values.empty() || values == outputsTold_) return {};
  // k counts output controls alone and matches the order in which values was filled, while the
  // editor is told the port's own index.
  for (uint32_t i = 0, k = 0; editor_ && i < ports_.size(); ++i)
    if (ports_[i].kind == EPort::ControlOut) editor_->PortEvent(i, values[k++]);
  outputsTold_ = values;
  return values;
}

int TLv2Plugin::ParamIndex(const std::string& name) const {
  // Matches the port's symbol, not its display name, and gives the parameter index or -1.
  for (size_t i = 0; i < controls_.size(); ++i)
    if (ports_[controls_[i]].symbol == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::unique_ptr<IFxPlugin> LoadLv2Plugin(const std::string& uriOrBundle, TFxError& error) {
  auto plugin = std::make_unique<TLv2Plugin>();
  // A failed Load drops the object with whatever it had set up. One that succeeds can already give
  // parameters and state, but Latency stays 0 until Prepare has measured it.
  if (!plugin->Load(uriOrBundle, error)) return nullptr;
  return plugin;
}

}  // namespace qv

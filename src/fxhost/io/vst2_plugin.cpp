// The VST 2 host: dlopen, the entry point, and the dispatcher calls a simple effect needs.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "fxhost/io/fx_plugin.h"
#include "fxhost/io/vst2_abi.h"
#include "song/regular_file.h"

namespace qv {
namespace {

using namespace vst2;

// What the plug-in can ask of its host, kept per instance so that Host can answer without reaching
// the plug-in object. The rate and block size are placeholders until Prepare overwrites them.
struct THostContext {
  double sampleRate = 44100;
  unsigned blockSize = 512;
  int resizeW = 0, resizeH = 0;  // the editor asked for this size
};
// Inside the entry point there is no finished effect record to find a context through, so Host
// falls back on this pointer. Being thread-local, it keeps loads on different threads from seeing
// each other's context.
thread_local THostContext* g_loading = nullptr;  // the context while the entry point runs

// Owns the library handle and the context, and is the one that closes the effect. Prepare must
// come before Process, because the channel pointers don't exist until then.
class TVst2Plugin final : public IFxPlugin {
 public:
  // The user field is how Host gets from an effect back to its context.
  TVst2Plugin(void* lib, Effect* e, THostContext* ctx) : lib_(lib), e_(e), ctx_(ctx) { e_->user = ctx_; }
  // The order matters. The effect is switched off before kClose, and e_ must not be touched after
  // it. The library goes next, since the dispatcher's code lives in it, and the context last,
  // because the plug-in may still call Host while it closes.
  ~TVst2Plugin() override {
    CloseEditor();
    if (running_) {
      Dispatch(kStopProcess);
      Dispatch(kMainsChanged, 0, 0);
    }
    Dispatch(kClose);
    dlclose(lib_);
    delete ctx_;
  }

  std::string Name() const override {
    // Zeroed first, so an effect that writes nothing yields an empty name; the last byte is forced
    // to zero in case the text fills the buffer.
    char name[256] = {};
    const_cast<TVst2Plugin*>(this)->Dispatch(kGetEffectName, 0, 0, name);
    name[sizeof name - 1] = 0;
    return name;
  }
  bool HasEditor() const override { return e_->flags & kFlagHasEditor; }
  bool HasAudioOutput() const override { return e_->numOutputs > 0 && e_->processReplacing; }
  unsigned Latency() const override { return e_->initialDelay > 0 ? static_cast<unsigned>(e_->initialDelay) : 0; }
  // Either sign is enough: the category is asked for only when the synth flag is clear.
  bool IsInstrument() const override {
    return (e_->flags & kFlagIsSynth) ||
           const_cast<TVst2Plugin*>(this)->Dispatch(kGetPlugCategory) == kCategorySynth;
  }

  // A running effect is stopped and switched off before its rate and block size change, then
  // switched on again. The context is updated first, so an effect that asks Host during these
  // calls gets the new values.
  bool Prepare(double sampleRate, unsigned maxFrames) override {
    if (running_) {
      Dispatch(kStopProcess);
      Dispatch(kMainsChanged, 0, 0);
    }
    ctx_->sampleRate = sampleRate;
    ctx_->blockSize = maxFrames;
    const int channels = std::max({e_->numInputs, e_->numOutputs, 2});
    // Inputs take the first half and outputs the second. With 1 input and 2 outputs, channels is 2
    // and there are four buffers: 0 and 1 for input, 2 and 3 for output.
    buffers_.assign(static_cast<size_t>(channels) * 2, std::vector<float>(maxFrames));
    inPtr_.assign(channels, nullptr);
    outPtr_.assign(channels, nullptr);
    for (int c = 0; c < channels; ++c) {
      inPtr_[c] = buffers_[c].data();
      outPtr_[c] = buffers_[channels + c].data();
    }
    Dispatch(kSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    Dispatch(kSetBlockSize, 0, maxFrames);
    Dispatch(kMainsChanged, 0, 1);
    Dispatch(kStartProcess);
    running_ = true;
    return true;
  }

  // Needs HasAudioOutput to be true and frames no larger than the maxFrames of the last Prepare,
  // which is the length of each buffer.
  void Process(const float* const in[2], float* const out[2], unsigned frames) override {
    const int ins = e_->numInputs, outs = e_->numOutputs;
    // Channel 0 gets the left signal and the others the right: with four inputs, channels 1, 2 and
    // 3 all carry in[1].
    for (int c = 0; c < ins; ++c) std::copy(in[std::min(c, 1)], in[std::min(c, 1)] + frames, inPtr_[c]);
    // Cleared so that a channel the effect leaves unwritten is silent instead of repeating the
    // previous block.
    for (int c = 0; c < outs; ++c) std::fill(outPtr_[c], outPtr_[c] + frames, 0.f);
    e_->processReplacing(e_, inPtr_.data(), outPtr_.data(), static_cast<int32_t>(frames));
    // With one output, min(c, 0) sends the same channel to both sides; outputs beyond the second
    // are not passed on.
    for (int c = 0; c < 2; ++c)
      std::copy(outPtr_[std::min(c, outs - 1)], outPtr_[std::min(c, outs - 1)] + frames, out[c]);
  }

  bool OpenEditor(unsigned long parent, int& width, int& height) override {
    if (!HasEditor()) return false;
    if (editorOpen_) CloseEditor();
    Rect* r = nullptr;
    Dispatch(kEditGetRect, 0, 0, &r);  // some editors know their size only once open
    Dispatch(kEditOpen, 0, 0, reinterpret_cast<void*>(parent));  // its result means nothing reliable
    editorOpen_ = true;
    // Reset so that a pointer from the first query can't be taken for the answer to the second.
    // Without an answer, width and height come back as 0.
    r = nullptr;
    Dispatch(kEditGetRect, 0, 0, &r);
    width = r ? r->right - r->left : 0;
    height = r ? r->bottom - r->top : 0;
    return true;
  }
  void CloseEditor() override {
    if (!editorOpen_) return;
    Dispatch(kEditClose);
    editorOpen_ = false;
  }
  // Hands over the latest size stored by Host and clears it, so a request is seen once; 0 by 0
  // means there was none.
  void TakeResize(int& width, int& height) override {
    width = ctx_->resizeW;
    height = ctx_->resizeH;
    ctx_->resizeW = ctx_->resizeH = 0;
  }
  void Idle() override {
    if (editorOpen_) Dispatch(kEditIdle);
  }

  // The first byte tells SetState how to read the rest: C for the plug-in's own chunk, P for raw
  // floats in parameter order. An effect that announces chunks but returns none falls through to
  // P. Three parameters give 1 + 3 * 4 = 13 bytes.
  std::string GetState() override {
    std::string state;
    if (e_->flags & kFlagProgramChunks) {
      void* data = nullptr;
      const intptr_t size = Dispatch(kGetChunk, 0, 0, &data);
      if (size > 0 && data) {
        state = "C";
        state.append(static_cast<const char*>(data), static_cast<size_t>(size));
        return state;
      }
    }
    state = "P";
    for (int i = 0; i < e_->numParams; ++i) {
      const float v = e_->getParameter(e_, i);
      state.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    return state;
  }
  bool SetState(const std::string& state) override {
    if (state.empty()) return false;
    if (state[0] == 'C') {
      std::string chunk = state.substr(1);
      Dispatch(kSetChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data());
      return true;
    }
    // The length must match this effect's parameter count exactly, so a state with too few or too
    // many values is refused before any parameter is changed.
    if (state[0] != 'P' || state.size() != 1 + sizeof(float) * static_cast<size_t>(e_->numParams))
      return false;
    for (int i = 0; i < e_->numParams; ++i) {
      float v;
      // The floats start at offset 1 and so aren't aligned; copying the bytes avoids reading them
      // through a float pointer.
      std::memcpy(&v, state.data() + 1 + i * sizeof v, sizeof v);
      e_->setParameter(e_, i, v);
    }
    return true;
  }
  int NumParams() const override { return e_->numParams; }
  double GetParam(int index) override {
    return index >= 0 && index < e_->numParams ? e_->getParameter(e_, index) : 0;
  }
  void SetParam(int index, double value) override {
    if (index >= 0 && index < e_->numParams) e_->setParameter(e_, index, static_cast<float>(value));
  }

 private:
  intptr_t Dispatch(int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0) {
    return e_->dispatcher(e_, op, index, value, ptr, opt);
  }

  void* lib_;
  Effect* e_;
  THostContext* ctx_;
  bool running_ = false;
  bool editorOpen_ = false;
  // Owns the samples that inPtr_ and outPtr_ point into, so all three must be rebuilt together.
  std::vector<std::vector<float>> buffers_;
  std::vector<float*> inPtr_, outPtr_;
};

// The callback handed to the entry point. With neither a user pointer nor a load in progress ctx
// is null, and the rate and block size fall back to fixed answers.
intptr_t Host(Effect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float) {
  THostContext* ctx = effect && effect->user ? static_cast<THostContext*>(effect->user) : g_loading;
  switch (opcode) {
    case kHostVersion:
      return 2400;
    case kHostGetSampleRate:
      return ctx ? static_cast<intptr_t>(ctx->sampleRate) : 44100;
    case kHostGetBlockSize:
      return ctx ? ctx->blockSize : 512;
    case kHostGetVendorString:
      if (ptr) std::strcpy(static_cast<char*>(ptr), "Quintavel");
      return 1;
    case kHostGetProductString:
      if (ptr) std::strcpy(static_cast<char*>(ptr), "Quintavel");
      return 1;
    case kHostGetVendorVersion:
      return 4300;
    case kHostSizeWindow:
      // Width arrives in index and height in value. The request is only noted here; TakeResize
      // passes it on.
      if (!ctx || index <= 0 || value <= 0) return 0;
      ctx->resizeW = index;
      ctx->resizeH = static_cast<int>(value);
      return 1;
    default:
      return 0;  // automation, time info, idle requests and everything else: not needed
  }
}

}  // namespace

// On each failure path error is filled, whatever was acquired so far is released, and null is
// returned.
std::unique_ptr<IFxPlugin> LoadVst2Plugin(const std::string& path, TFxError& error) {
  TRegularFile file;
  if (TReadFailure why = file.Open(path)) {
    error = {EFxError::FileRefused, path, why.Reason};
    return nullptr;
  }
  file.Close();
  // RTLD_NOW makes an unresolved symbol fail here rather than at its first call, and RTLD_LOCAL
  // keeps one plug-in's symbols from being used to resolve another's.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    error = {EFxError::NotLoadable, path, why ? why : ""};
    return nullptr;
  }
  auto entry = reinterpret_cast<EntryFn>(dlsym(lib, "VSTPluginMain"));
  if (!entry) entry = reinterpret_cast<EntryFn>(dlsym(lib, "main"));  // older and DPF-built plug-ins
  if (!entry) {
    dlclose(lib);
    error = {EFxError::NoVst2Entry, path};
    return nullptr;
  }
  // Made before the entry point is called because the plug-in may already query Host from inside
  // it.
  auto* ctx = new THostContext;
  g_loading = ctx;
  Effect* e = entry(Host);
  g_loading = nullptr;
  if (!e || e->magic != kMagic || !e->dispatcher) {
    delete ctx;
    dlclose(lib);
    error = {EFxError::NoEffect, path};
    return nullptr;
  }
  // Buffers are made for every channel the effect claims: an absurd count is refused before
  // anything is allocated for it.
  constexpr int32_t kMaxChannels = 64;
  if (e->numInputs < 0 || e->numInputs > kMaxChannels || e->numOutputs < 0 || e->numOutputs > kMaxChannels) {
    // The counts are copied before dlclose, as the effect record may lie in the library's own
    // memory.
    error = {EFxError::ChannelCount, path, {}, e->numInputs, e->numOutputs};
    delete ctx;
    dlclose(lib);
    return nullptr;
  }
  // Sent only once the record has passed the checks; the destructor's kClose is its counterpart.
  // From the next line on, the plug-in object owns lib and ctx.
  e->dispatcher(e, kOpen, 0, 0, nullptr, 0);
  return std::make_unique<TVst2Plugin>(lib, e, ctx);
}

}  // namespace qv

#pragma once
// What the program and its plug-in helper share: the audio region in shared memory, and the
// framed messages of the control socket between them.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "effects/effect_messages.h"

namespace qv {

// Threads: any; the shared region is written by the audio callback and the helper's audio,
// the messages go between effect jobs and the helper's main
// The audio region: kFxSlots slots of stereo input and output, one block each. The program
// writes block n into slot n % kFxSlots and publishes n in requested while up to kFxSlots - 1
// earlier blocks are still in the helper's hands; the helper works through them in order and
// publishes each in done.
inline constexpr unsigned kFxSlots = 4;

// The song's transport as the program tells the helper: its tempo, whether it plays and the
// frame it stood at when that was told (the helper counts on from there).
struct TFxTransport {
  bool Playing = false;
  double Bpm = 90;
  uint64_t Frame = 0;
  bool operator==(const TFxTransport&) const = default;
};

// Threads: one writer at a time, any reader
// A transport in a sequence lock (odd while written), so that it can live in shared memory: its
// count is the number of changes told.
struct TFxTransportCell {
  std::atomic<uint32_t> seq{0};
  std::atomic<uint32_t> playing{0}, bpmBits{0}, frameLo{0}, frameHi{0};
  void Write(const TFxTransport& t);
  // The transport and its count of changes (0: never told); false while a write is under way
  // (the reader looks again later).
  bool Read(TFxTransport& t, uint32_t& changes) const;
};

struct TFxShared {
  std::atomic<uint32_t> requested;  // futex word the helper waits on
  std::atomic<uint32_t> done;       // futex word: the last block the helper finished
  uint32_t frames;
  TFxTransportCell transport;  // written by the program's audio thread, read by the helper's
  uint32_t reserved[8];
};
static_assert(sizeof(TFxShared) == 64);
static_assert(std::atomic<uint32_t>::is_always_lock_free);

inline size_t FxSharedBytes(unsigned frames) {
  return sizeof(TFxShared) + sizeof(float) * 4u * kFxSlots * frames;
}
inline float* FxSharedIn(TFxShared* s, unsigned slot, unsigned ch) {
  return reinterpret_cast<float*>(s + 1) + (slot * 2 + ch) * s->frames;
}
inline float* FxSharedOut(TFxShared* s, unsigned slot, unsigned ch) {
  return reinterpret_cast<float*>(s + 1) + (2 * kFxSlots + slot * 2 + ch) * s->frames;
}

// Waits while *word == value, at most timeout (negative: no limit). Across processes.
void FutexWait(std::atomic<uint32_t>* word, uint32_t value, std::chrono::nanoseconds timeout);
void FutexWake(std::atomic<uint32_t>* word);

enum class EFxOp : uint32_t {
  Loaded = 1,  // helper: "ok <editor> <output> <instrument> <params>\n<name>" or an error (FxErrorToWire)
  Prepare,     // "<rate> <frames>" with the shared region's descriptor -> "ok <latency> <audio thread id>"
  OpenEditor,  // "<window id>" -> "<width> <height>", "ext" (a window of its own) or "err"
  CloseEditor,
  GetState,  // "<state folder>" -> the state bytes
  SetState,  // "<state folder>\n" and the state bytes -> "ok" or "err"
  GetParam,  // "<index>" -> "<value>"
  SetParam,  // "<index> <value>" -> "ok"
  Quit,
  Resized,  // helper, unasked: "<width> <height>" the editor asked for
  Reply,
  Alive,         // program: a sign of life asked for; helper: given, once its main loop comes round
  ParamIndex,    // "<name>" (an LV2 port's symbol, a VST parameter's index) -> "<index>", -1 for none
  MoveParam,     // "<index> <value>", no answer: a control moved in the program's window
  GetParams,     // -> "<value> <value> ...", every parameter in order
  Moved,         // helper, unasked: "<index> <value> ..." parameters moved in the editor
  Outputs,       // helper, unasked: "<value> ..." the output controls, when they changed
  EditorClosed,  // helper, unasked: the editor's own window was closed
  MoveAsEditor,  // "<index> <value>" -> "ok": a move made through the editor's own write (tests)
};

// The name of the helper's audio thread (its id, given with Prepare's answer, is what the
// program leaves out when it judges whether the helper works on an answer).
inline constexpr const char* kFxAudioThreadName = "qv-fx-audio";

struct TFxMessage {
  EFxOp op{};
  std::string data;
  int fd = -1;  // a descriptor passed along, owned by the receiver
};

// A load's error on the wire: "err <code> <inputs> <outputs> <file's length>\n<file><reason>".
// Anything else that is not "ok ..." reads as NotAPlugin.
std::string FxErrorToWire(const TFxError& error);
TFxError FxErrorFromWire(const std::string& data);

// A parameter's index and value as the requests carry them: "<index> <value>".
std::string FxIndexValue(int index, double value);

// Whole messages on a stream socket. Send returns false when the peer is gone.
bool SendFxMessage(int sock, EFxOp op, const std::string& data, int passFd = -1);
// Waits at most timeoutMs (negative: no limit). False on timeout, end of stream or error.
bool ReceiveFxMessage(int sock, TFxMessage& msg, int timeoutMs);

}  // namespace qv

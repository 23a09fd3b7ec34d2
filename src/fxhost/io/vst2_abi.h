#pragma once
// The binary interface of a VST 2 plug-in as it is publicly documented: the effect record the
// entry point returns, and the opcodes we use in either direction. Our own declarations.
#include <cstdint>

namespace qv::vst2 {

// Threads: the plug-in is called on helper's main, its process on helper's audio (fx_plugin.h)
struct Effect;
using HostCallback = intptr_t (*)(Effect*, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt);
using Dispatcher = intptr_t (*)(Effect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
using ProcessFn = void (*)(Effect*, float** inputs, float** outputs, int32_t frames);
using SetParameterFn = void (*)(Effect*, int32_t index, float value);
using GetParameterFn = float (*)(Effect*, int32_t index);
using EntryFn = Effect* (*)(HostCallback);

inline constexpr int32_t kMagic = ('V' << 24) | ('s' << 16) | ('t' << 8) | 'P';

struct Effect {
  int32_t magic;
  Dispatcher dispatcher;
  ProcessFn process;  // accumulating, obsolete
  SetParameterFn setParameter;
  GetParameterFn getParameter;
  int32_t numPrograms;
  int32_t numParams;
  int32_t numInputs;
  int32_t numOutputs;
  int32_t flags;
  intptr_t reserved1;
  intptr_t reserved2;
  int32_t initialDelay;
  int32_t realQualities;
  int32_t offQualities;
  float ioRatio;
  void* object;
  void* user;
  int32_t uniqueId;
  int32_t version;
  ProcessFn processReplacing;
  void* processDoubleReplacing;
  char future[56];
};

struct Rect {
  int16_t top, left, bottom, right;
};

enum Flags : int32_t {
  kFlagHasEditor = 1 << 0,
  kFlagCanReplacing = 1 << 4,
  kFlagProgramChunks = 1 << 5,
  kFlagIsSynth = 1 << 8,
};

// Host to plug-in.
enum Op : int32_t {
  kOpen = 0,
  kClose = 1,
  kSetSampleRate = 10,
  kSetBlockSize = 11,
  kMainsChanged = 12,
  kEditGetRect = 13,
  kEditOpen = 14,
  kEditClose = 15,
  kEditIdle = 19,
  kGetChunk = 23,
  kSetChunk = 24,
  kGetPlugCategory = 35,
  kGetEffectName = 45,
  kStartProcess = 71,
  kStopProcess = 72,
};

inline constexpr int32_t kCategorySynth = 2;

// Plug-in to host.
enum HostOp : int32_t {
  kHostAutomate = 0,
  kHostVersion = 1,
  kHostCurrentId = 2,
  kHostIdle = 3,
  kHostGetTime = 7,
  kHostSizeWindow = 15,
  kHostGetSampleRate = 16,
  kHostGetBlockSize = 17,
  kHostGetCurrentProcessLevel = 23,
  kHostGetVendorString = 32,
  kHostGetProductString = 33,
  kHostGetVendorVersion = 34,
  kHostCanDo = 37,
  kHostUpdateDisplay = 42,
  kHostBeginEdit = 43,
  kHostEndEdit = 44,
};

}  // namespace qv::vst2

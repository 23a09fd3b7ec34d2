#pragma once
// The insert between track 0's mixer and the equaliser: passed straight through (Direct),
// through an effect host (Effect), or not connected (Unlinked: silence on track 0).
namespace qv {

enum class EInsertMode { Direct, Effect, Unlinked };

class IEffectHost {
 public:
  virtual ~IEffectHost() = default;
  // Before the host is put into the insert, one thread at a time: the stream's rate and
  // largest block.
  // False when the host cannot run at that format.
  virtual bool Prepare(double sampleRate, unsigned maxFrames) = 0;
  // Audio thread: two channels of frames in, two out. Never blocks, locks or allocates.
  virtual void Process(const float* const in[2], float* const out[2], unsigned frames) = 0;
  // Frames of delay the host adds; the dry path is delayed alike so nothing jumps on a swap.
  virtual unsigned Latency() const { return 0; }
  // Any thread: the host has stopped working (its plug-in crashed or hung). The audio thread
  // then passes track 0 through directly.
  virtual bool Failed() const { return false; }
  // Audio thread: whether a block the plug-in returned was refused (not numbers, or far too
  // loud) since the last call; what follows it (the equaliser, the meters) starts clean then.
  virtual bool TakeCaughtBlock() { return false; }
};

}  // namespace qv

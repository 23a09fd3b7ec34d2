#pragma once
// A live event (a key played, a controller moved by hand or by a MIDI input) has no frame to
// land on: the built-in synthesiser plays it as soon as it can, at the head of the next block it
// renders, instead of at the frame of its send time as it places the song's events. The sends a
// thread makes while a TLiveSend lives on it are live; an external device hears every message
// at once anyway.
namespace qv {

// Threads: any; each thread marks its own sends
class TLiveSend {
 public:
  TLiveSend();
  ~TLiveSend();
  TLiveSend(const TLiveSend&) = delete;
  TLiveSend& operator=(const TLiveSend&) = delete;
  // Whether the calling thread's sends are live now.
  static bool Active();

 private:
  bool was_;
};

// Sends through out, when there is one, as live.
template <class TOut, class TSend>
void SendLive(TOut* out, TSend&& send) {
  if (!out) return;
  const TLiveSend live;
  send(*out);
}

}  // namespace qv

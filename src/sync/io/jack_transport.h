#pragma once
// The JACK transport beside the song: the song follows it (any client's start, stop and move
// reach the song), the song's own Play, Pause and Stop move it, and the program may give every
// other client the song's bar, beat, tick and tempo as the JACK timebase master.
//
// One client and one thread of its own. Following costs no part in the server's cycle: the
// client is not activated, and its thread reads the transport (shared memory, the server is
// asked nothing) every 15 ms while it rolls, every 100 ms at rest (200 ms as a master that does
// not follow). Only the timebase master's client is activated, and only while the song plays or
// the transport rolls: JACK calls a timebase only in its client's cycle, and an activated client
// costs every cycle. At rest it holds no timebase. Whatever can wait on the server (the client's
// open, activation and close) runs on that thread; a server that goes away is waited for on its
// socket's folder, and at its return the client is made anew.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "sync/sync_leader.h"

namespace qv {

// Threads: made, told and dropped on the GUI thread (the ISongListener calls on the GUI or the
// step timer thread, as the song makes them); the song is told on the GUI thread through post
class TJackTransportSync : public ISongListener {
 public:
  // follow: the song follows the transport (the leader "JACK transport"); master: the program
  // is the timebase master (CkBoxJackMaster). Either may be on alone. Returns at once; the
  // client is made on the sync's own thread, when a server is there.
  TJackTransportSync(ISongFollower& song, bool follow, bool master, TPostToGui post);
  // Nothing is told to the song once this returns; the client's end is waited for at most a
  // second (a server that does not answer leaves it to the process's end).
  ~TJackTransportSync() override;
  TJackTransportSync(const TJackTransportSync&) = delete;
  TJackTransportSync& operator=(const TJackTransportSync&) = delete;

  void SongStarted(std::int64_t songStep, std::int64_t atNs, bool fromTop) override;
  void SongStep(std::int64_t songStep, std::int64_t atNs) override;
  void SongStopped(bool paused) override;
  void SongTempo(double bpm) override;

  // Threads: any
  // A client is connected to a server now; as timebase master (chosen and connected: it holds
  // the timebase while Activated); the client takes part in the server's cycle now; how often
  // the client was made anew after a server's return.
  bool Connected() const;
  bool Master() const;
  bool Activated() const;
  unsigned long Returns() const;

  struct TWorker;

 private:
  std::shared_ptr<TWorker> worker_;
  std::shared_ptr<std::atomic<bool>> alive_;  // false once dropped: a task still queued tells nothing
};

}  // namespace qv

#pragma once
// The program's JACK MIDI ports, on one client and one thread of their own. Every call that can
// wait on the JACK server (a listing, a client's open, a port's register, connect, unregister,
// the client's close) runs on that thread; the callers wait for it at most a bound they give and
// read the state it reports. While any port of the program is open, a server that goes away is
// waited for (its socket's folder is watched, nothing polls), and at its return the client is
// made anew and every port registered and connected again as it was.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "midi/midi_messages.h"
#include "sync/clock_plan.h"

namespace qv {

// Threads: any; whatever waits on the server runs on JACK MIDI within the caller's bound;
// received bytes are delivered on JACK process
struct TJackMidiListing {
  std::vector<std::string> Outputs;  // other clients' MIDI inputs: where the program can send
  std::vector<std::string> Inputs;   // other clients' MIDI outputs: what the program can hear
  bool Complete = false;             // false: the server did not answer within the bound
};

// The ports of the server that answers now (JACK_DEFAULT_SERVER, else "default"; PipeWire's JACK
// under pw-jack too), or, when the listing could not finish within bound, the latest complete
// listing (none before the first). A listing that still hangs is not waited for again.
TJackMidiListing JackMidiPorts(std::chrono::milliseconds bound);

enum class TJackPortState {
  Opening,  // the port is being registered and connected: messages wait for it
  Ready,    // connected to its peer: messages go out in the next cycle
  Waiting,  // the server is away, or the peer is not there: messages are dropped
  Failed,   // the port could not be made (Problem() says why)
};

// Where received bytes go: on JACK's process thread, one complete message at a time.
using TJackDeliver = std::function<void(const std::uint8_t* bytes, std::size_t length)>;

// While a TJackDeliver runs: the time its message was placed at by its sender (its frame in the
// cycle, on the steady clock); 0 on any other thread. The messages of a cycle all arrive at its
// start, so this, not the time of the call, tells them apart.
std::int64_t JackDeliveryNs();

class TJackMidiPort {
 public:
  struct TEntry;
  // Opens a port of the program: an output sends to the peer (another client's input), an input
  // hears the peer (another client's output). Returns at once, the port Opening.
  static std::shared_ptr<TJackMidiPort> Open(bool output, const std::string& peer, TJackDeliver deliver = {});
  // An output of the program's own by that name, which the program connects to nothing (other
  // clients connect to it), whose messages each go out at the frame of their time (SendTimed):
  // one cycle after it, so that a message told as it falls due is still placed exactly.
  static std::shared_ptr<TJackMidiPort> OpenTimed(const std::string& name);
  // Closes the port (see Close with a short bound).
  ~TJackMidiPort();
  TJackMidiPort(const TJackMidiPort&) = delete;
  TJackMidiPort& operator=(const TJackMidiPort&) = delete;

  // Any thread, never waits on the server: queued while Opening, sent in the next cycle once
  // Ready, dropped while Waiting or Failed.
  void Send(const std::uint8_t* bytes, std::size_t length);
  // Any thread, never waits: a timed port's message (clocks of a stretch placed from its
  // anchor's frame, so their spacing is the server's own frames).
  void SendTimed(const TClockMsg& message);
  TJackPortState State() const;
  // Why it is Waiting or Failed.
  EJackProblem Problem() const;
  const std::string& Peer() const;
  // No message is delivered once this returns. What was sent goes out before the port ends; the
  // end itself is waited for at most bound (a server that does not answer is not waited for
  // again), and is left to the JACK thread or to the process's end.
  void Close(std::chrono::milliseconds bound);

 private:
  TJackMidiPort(std::shared_ptr<TEntry> entry, std::shared_ptr<void> client)
      : entry_(std::move(entry)), client_(std::move(client)) {}
  std::shared_ptr<TEntry> entry_;
  std::shared_ptr<void> client_;  // the JACK MIDI client and its thread: kept while the port lives
};

// For tests: how often the JACK thread made its client anew after a server's return, and
// whether it holds a client now (it lets it go soon after the last port closed).
unsigned long JackMidiReturns();
bool JackMidiClientOpen();

}  // namespace qv

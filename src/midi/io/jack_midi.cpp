#include "midi/io/jack_midi.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/steady_clock_ns.h"
#include "platform/thread_group.h"
#include "soundserver/io/jack_guard.h"
#include "soundserver/io/jack_watch.h"
#include "soundserver/io/socket_wait.h"
#include "song/song_lock.h"
#include "sync/midi_clock.h"

namespace qv {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

struct TJackMidiPort::TEntry {
  bool output = true;
  std::string peer;
  TJackDeliver deliver;
  std::string shortName;  // the JACK thread's: given at the first register, kept for the returns
  int slot = -1;          // the JACK thread's
  bool everReady = false;  // the JACK thread's: a port lost later is waited for, not failed
  int connectTries = 0;    // the JACK thread's: connections refused with the peer there, in a row
  std::atomic<jack_port_t*> port{nullptr};
  std::atomic<TJackPortState> state{TJackPortState::Opening};
  std::atomic<bool> live{true};  // an input delivers
  bool ended = false;            // under the thread's mutex: the JACK thread is done with it
  std::atomic<EJackProblem> problem{EJackProblem::None};
  TPriorityMutex sendMutex;  // one writer at a time into the ring
  jack_ringbuffer_t* ring = nullptr;
  // A timed port: its own name, no peer; TClockMsg in the ring; the rest is the process thread's.
  bool timed = false;
  TClockQueue pending;
  std::uint32_t stretch = 0;
  std::int64_t anchorFrame = 0;  // the stretch's clock 0, on the frame counter below
  std::int64_t lastFrame = std::numeric_limits<std::int64_t>::min();  // where the latest message went

  void Set(TJackPortState s, EJackProblem why = EJackProblem::None) {
    problem.store(why);
    state.store(s);
  }
  ~TEntry() {
    if (ring) jack_ringbuffer_free(ring);
  }
};

namespace {

using TEntry = TJackMidiPort::TEntry;

thread_local std::int64_t tDeliveryNs = 0;  // JACK process: the message being delivered

constexpr std::size_t kRingBytes = 1 << 16;
constexpr int kSlots = 64;
constexpr auto kMidiLibraryTryEvery = std::chrono::seconds(10);
// A server binds its socket a moment before it listens: after a change in the socket's folder
// the socket is looked at often for a while (a look is one system call).
constexpr milliseconds kMidiLook{20};
constexpr int kMidiLooks = 150;  // three seconds
constexpr milliseconds kMidiForever{1 << 30};
constexpr milliseconds kDrainWithin{200};  // what a closing output sent goes out first
constexpr milliseconds kQuiet{1000};       // our own process callback ends well within it
constexpr int kConnectTries = 20;
constexpr milliseconds kConnectRetry{100};
// The client's close at its end; one that a stopped server holds longer ends the process.
constexpr milliseconds kEndWithin{5000};

class TJackThread {
 public:
  TJackThread() {
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    for (auto& s : slots_) s.store(nullptr);
    thread_.Run([this] { Run(); });
  }

  // Once every port is gone (each keeps the client): the thread closes the client and ends.
  ~TJackThread() {
    stop_.store(true);
    wait_.Wake();
  }

  TJackMidiListing List(milliseconds bound) {
    std::unique_lock lock(mutex_);
    // One that already waited in vain while the thread is still held is not waited for again.
    if (overdue_ > listed_) return Stale();
    const unsigned long n = ++wanted_;
    wait_.Wake();
    if (!changed_.wait_for(lock, bound, [&] { return listed_ >= n; })) {
      overdue_ = n;
      return Stale();
    }
    TJackMidiListing fresh = last_;
    fresh.Complete = true;
    return fresh;
  }

  void Add(const std::shared_ptr<TEntry>& e) {
    std::lock_guard lock(mutex_);
    ports_.push_back(e);
    wait_.Wake();
  }

  void Remove(const std::shared_ptr<TEntry>& e, milliseconds bound) {
    std::unique_lock lock(mutex_);
    const auto it = std::find(ports_.begin(), ports_.end(), e);
    if (it == ports_.end()) return;
    ports_.erase(it);
    closing_.push_back(e);
    wait_.Wake();
    if (unanswered_) return;
    if (!changed_.wait_for(lock, bound, [&] { return e->ended; })) unanswered_ = true;
  }

  // No process callback holds the entry once this returns (within the bound).
  void Quiesce() {
    const unsigned long cycle = cycles_.load();
    const auto until = Clock::now() + kQuiet;
    while (inProcess_.load() > 0 && cycles_.load() == cycle && Clock::now() < until)
      std::this_thread::sleep_for(milliseconds(1));
  }

  unsigned long Returns() const { return returns_.load(); }
  bool ClientOpen() const { return clientOpen_.load(); }

 private:
  TJackMidiListing Stale() const {
    TJackMidiListing stale = last_;
    stale.Complete = false;
    return stale;
  }

  void Run() {
    bool awaiting = false;  // ports wait for a server that went away
    int looks = 0;
    auto libraryTry = Clock::now();
    for (;;) {
      std::vector<std::shared_ptr<TEntry>> ports, closing;
      unsigned long list = 0;
      {
        std::lock_guard lock(mutex_);
        ports = ports_;
        closing.swap(closing_);
        if (wanted_ > listed_) list = wanted_;
      }
      if (gone_.exchange(false)) {
        LoseClient(ports);
        awaiting = true;
        looks = kMidiLooks;  // a server that restarts comes back at once
      }
      for (const auto& e : closing) End(e);
      if (!closing.empty()) Done([] {});
      if (client_ && ports.empty()) {
        processClient_.store(nullptr);
        Call([&] {
          jack_deactivate(client_);
          jack_client_close(client_);
        });
        client_ = nullptr;
        retryAt_ = {};
        clientOpen_.store(false);
      }
      if (stop_.load() && ports.empty()) return;
      const bool unregistered =
          std::any_of(ports.begin(), ports.end(), [](const auto& e) { return !e->port.load() && e->state.load() != TJackPortState::Failed; });
      if (unregistered && !client_) {
        const bool fresh = std::any_of(ports.begin(), ports.end(), [](const auto& e) { return !e->everReady && e->state.load() == TJackPortState::Opening; });
        const std::string socket = JackSocketPath();
        if (!awaiting || fresh || Clock::now() >= libraryTry || SocketAccepts(socket)) {
          if (OpenClient()) {
            if (awaiting) returns_.fetch_add(1);
            awaiting = false;
          } else {
            awaiting = true;
            libraryTry = Clock::now() + kMidiLibraryTryEvery;
            // A port that never was open fails: the server its listing showed is gone.
            for (const auto& e : ports)
              if (!e->everReady && e->state.load() == TJackPortState::Opening)
                e->Set(TJackPortState::Failed, EJackProblem::ServerSilent);
          }
        }
      }
      if (client_) {
        const bool retry = retryAt_ != Clock::time_point{} && Clock::now() >= retryAt_;
        if (retry) retryAt_ = {};
        const bool peers = peersChanged_.exchange(false) || retry;
        Call([&] {
          for (const auto& e : ports) {
            if (!e->port.load() && e->state.load() != TJackPortState::Failed) Register(e);
            else if (peers && !e->timed && e->port.load() && e->state.load() != TJackPortState::Failed &&
                     !jack_port_connected_to(e->port.load(), e->peer.c_str()))
              Connect(e);
          }
        });
      }
      if (list) {
        TJackMidiListing listing = ListNow();
        Done([&] {
          last_ = std::move(listing);
          listed_ = list;
        });
      }
      // Asleep until asked, or, while ports wait for a server, until its socket's folder changes.
      awaiting = awaiting && !client_ && std::any_of(ports.begin(), ports.end(), [](const auto& e) {
        return !e->port.load() && e->state.load() == TJackPortState::Waiting;
      });
      if (awaiting) {
        const bool looking = looks > 0;
        if (looking) --looks;
        const auto untilTry = std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(libraryTry - Clock::now()));
        if (wait_.Wait(JackSocketPath(), looking ? std::min(kMidiLook, untilTry) : untilTry)) looks = kMidiLooks;
      } else if (client_ && retryAt_ != Clock::time_point{}) {
        wait_.Wait("", std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(retryAt_ - Clock::now())));
      } else {
        wait_.Wait("", kMidiForever);  // a wake on the way ends it at once
      }
    }
  }

  template <class F>
  void Done(F f) {
    {
      std::lock_guard lock(mutex_);
      f();
      unanswered_ = false;  // the thread is back
    }
    changed_.notify_all();
  }

  // Runs f under the process's JACK guard while the client's server lives (jack_guard.h): one
  // whose end any client heard is not called again, and is lost at the next turn.
  template <class F>
  bool Call(F f) {
    const TJackGuard guard;
    if (!JackServerLives(generation_.load())) {
      gone_.store(true);
      return false;
    }
    f();
    return true;
  }

  bool OpenClient() {
    const TJackGuard guard;
    const unsigned long made = JackServerGeneration();
    jack_client_t* c = jack_client_open("Quintavel", JackNoStartServer, nullptr);
    if (!c) return false;
    generation_.store(made);
    jack_set_process_callback(c, &TJackThread::Process, this);
    jack_on_info_shutdown(
        c,
        [](jack_status_t, const char*, void* self) {
          auto* t = static_cast<TJackThread*>(self);
          JackServerEnded(t->generation_.load());
          t->gone_.store(true);
          t->wait_.Wake();
        },
        this);
    // A peer that goes is waited for, and one that comes later (a synthesiser started after
    // the server, or again) is connected then.
    jack_set_port_registration_callback(
        c,
        [](jack_port_id_t, int, void* self) {
          auto* t = static_cast<TJackThread*>(self);
          t->peersChanged_.store(true);
          t->wait_.Wake();
        },
        this);
    rate_.store(jack_get_sample_rate(c));
    processClient_.store(c);
    if (jack_activate(c) != 0) {
      processClient_.store(nullptr);
      jack_client_close(c);
      return false;
    }
    client_ = c;
    clientOpen_.store(true);
    return true;
  }

  // The server went: its cycle runs no more, and the ports are made anew at its return. Its
  // client is left to the process's end, not closed: a close that came after a new server of
  // the same name had started crashed in libjack.
  void LoseClient(const std::vector<std::shared_ptr<TEntry>>& ports) {
    for (const auto& e : ports) {
      Unslot(e);
      e->port.store(nullptr);
      if (e->state.load() != TJackPortState::Failed)
        e->Set(TJackPortState::Waiting, EJackProblem::ServerAway);
    }
    processClient_.store(nullptr);
    client_ = nullptr;
    retryAt_ = {};
    clientOpen_.store(false);
  }

  void Unslot(const std::shared_ptr<TEntry>& e) {
    if (e->slot < 0) return;
    slots_[static_cast<std::size_t>(e->slot)].store(nullptr);
    e->slot = -1;
    Quiesce();
  }

  void Register(const std::shared_ptr<TEntry>& e) {
    if (e->shortName.empty()) e->shortName = std::string(e->output ? "Quintavel Output" : "Quintavel Input") +
                                              (++made_ > 1 ? " " + std::to_string(made_) : "");
    if (e->timed) {  // a new client counts its frames afresh
      e->pending = TClockQueue{};
      e->stretch = 0;
      e->lastFrame = std::numeric_limits<std::int64_t>::min();
    }
    {
      // Nothing sent while the server was away is played at its return.
      std::lock_guard lock(e->sendMutex);
      if (e->everReady && e->ring) jack_ringbuffer_reset(e->ring);
    }
    jack_port_t* p = jack_port_register(client_, e->shortName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                        e->output ? JackPortIsOutput : JackPortIsInput, 0);
    if (!p) {
      e->Set(TJackPortState::Failed, EJackProblem::PortRefused);
      return;
    }
    e->port.store(p);
    for (int i = 0; i < kSlots; ++i)
      if (!slots_[static_cast<std::size_t>(i)].load()) {
        e->slot = i;
        slots_[static_cast<std::size_t>(i)].store(e.get());
        break;
      }
    Connect(e);
  }

  void Connect(const std::shared_ptr<TEntry>& e) {
    if (e->timed) {
      e->everReady = true;  // others connect to it
      e->Set(TJackPortState::Ready);
      return;
    }
    jack_port_t* p = e->port.load();
    const char* own = jack_port_name(p);
    const std::string from = e->output ? own : e->peer, to = e->output ? e->peer : own;
    const bool there = jack_port_by_name(client_, e->peer.c_str()) != nullptr;
    const int rc = there ? jack_connect(client_, from.c_str(), to.c_str()) : -1;
    if (rc == 0 || rc == EEXIST) {
      e->everReady = true;
      e->connectTries = 0;
      e->Set(TJackPortState::Ready);
    } else if ((there || !e->everReady) && ++e->connectTries < kConnectTries) {
      // Refused with the peer there (a busy server), or a peer the listing showed not seen yet:
      // asked again in a moment, a few times.
      e->Set(e->everReady ? TJackPortState::Waiting : TJackPortState::Opening, EJackProblem::NotConnected);
      retryAt_ = Clock::now() + kConnectRetry;
    } else if (e->everReady) {
      e->Set(TJackPortState::Waiting, EJackProblem::PeerAway);  // connected when it comes back
    } else {
      e->Set(TJackPortState::Failed, there ? EJackProblem::NotConnected : EJackProblem::PeerAway);
    }
  }

  void End(const std::shared_ptr<TEntry>& e) {
    e->live.store(false);
    jack_port_t* p = e->port.load();
    if (p && client_) {
      // What it sent last (the notes switched off) goes out before the port does.
      const auto until = Clock::now() + kDrainWithin;
      while (e->output && e->state.load() == TJackPortState::Ready && jack_ringbuffer_read_space(e->ring) > 0 &&
             Clock::now() < until)
        std::this_thread::sleep_for(milliseconds(2));
      // And the cycle that took it out ends, and the next begins: the peers read it in that
      // cycle, and a port unregistered before its end took the last messages with it.
      const unsigned long seen = cycles_.load();
      while (e->output && e->state.load() == TJackPortState::Ready && cycles_.load() - seen < 2 && Clock::now() < until)
        std::this_thread::sleep_for(milliseconds(1));
      Unslot(e);
      e->port.store(nullptr);
      Call([&] { jack_port_unregister(client_, p); });
    }
    e->Set(TJackPortState::Failed, EJackProblem::Closed);
    std::lock_guard lock(mutex_);
    e->ended = true;
  }

  TJackMidiListing ListNow() {
    const TJackGuard guard;
    TJackMidiListing listing;
    if (client_ && !JackServerLives(generation_.load())) {
      gone_.store(true);
      return listing;
    }
    jack_client_t* c = client_ ? client_ : jack_client_open("Quintavel probe", JackNoStartServer, nullptr);
    if (!c) return listing;
    const std::string own = std::string(jack_get_client_name(c)) + ":";
    const auto names = [&](unsigned long flags) {
      std::vector<std::string> found;
      if (const char** ports = jack_get_ports(c, nullptr, JACK_DEFAULT_MIDI_TYPE, flags)) {
        for (const char** p = ports; *p; ++p)
          if (std::string(*p).rfind(own, 0) != 0) found.emplace_back(*p);
        jack_free(ports);
      }
      return found;
    };
    listing.Outputs = names(JackPortIsInput);
    listing.Inputs = names(JackPortIsOutput);
    if (c != client_) jack_client_close(c);
    return listing;
  }

  static void Drain(TEntry& e, void* buffer) {
    jack_ringbuffer_t* ring = e.ring;
    std::uint16_t length = 0;
    while (jack_ringbuffer_read_space(ring) >= sizeof length) {
      jack_ringbuffer_peek(ring, reinterpret_cast<char*>(&length), sizeof length);
      if (jack_ringbuffer_read_space(ring) < sizeof length + length) break;
      jack_midi_data_t* at = jack_midi_event_reserve(buffer, 0, length);
      if (!at) break;  // the cycle's buffer is full: the rest goes in the next one
      jack_ringbuffer_read_advance(ring, sizeof length);
      jack_ringbuffer_read(ring, reinterpret_cast<char*>(at), length);
    }
  }

  // A timed port's messages due in this cycle, each at its frame one cycle after its time.
  void PlaceTimed(TEntry& e, void* buffer, jack_nframes_t frames) {
    while (jack_ringbuffer_read_space(e.ring) >= sizeof(TClockMsg)) {
      TClockMsg m;
      jack_ringbuffer_read(e.ring, reinterpret_cast<char*>(&m), sizeof m);
      e.pending.Push(m);
    }
    jack_client_t* c = processClient_.load();
    if (!c || e.pending.Empty()) return;
    jack_nframes_t now = 0;
    jack_time_t nowUs = 0, nextUs = 0;
    float periodUs = 0;
    if (jack_get_cycle_times(c, &now, &nowUs, &nextUs, &periodUs) != 0) return;
    const std::int64_t start = cycleStart_;
    // The steady clock's time on JACK's clock, as a frame counted like cycleStart_.
    const std::int64_t jackMinusSteadyUs = static_cast<std::int64_t>(jack_get_time()) - SteadyNowNs() / 1000;
    const auto frameOf = [&](std::int64_t ns) {
      const auto us = static_cast<jack_time_t>(ns / 1000 + jackMinusSteadyUs);
      return start + static_cast<std::int32_t>(jack_time_to_frames(c, us) - now) + std::int64_t{frames};
    };
    const int rate = static_cast<int>(rate_.load());
    while (!e.pending.Empty()) {
      const TClockMsg& m = e.pending.Front();
      std::int64_t at = 0;
      if (m.Index >= 0) {
        if (m.Stretch != e.stretch) {
          e.stretch = m.Stretch;
          e.anchorFrame = frameOf(m.AnchorNs);
        }
        at = e.anchorFrame + ClockFrames(m.StepNs, rate, m.Index);
      } else {
        at = frameOf(m.AtNs);
      }
      at = std::max({at, e.lastFrame, start});
      if (at >= start + frames) break;
      jack_midi_data_t* to = jack_midi_event_reserve(buffer, static_cast<jack_nframes_t>(at - start), m.Length);
      if (!to) break;
      std::copy_n(m.Bytes.data(), m.Length, to);
      e.lastFrame = at;
      e.pending.Pop();
    }
  }

  static int Process(jack_nframes_t frames, void* self) {
    auto* t = static_cast<TJackThread*>(self);
    t->inProcess_.fetch_add(1);
    if (jack_client_t* c = t->processClient_.load()) {
      // The server's frame counter, unwrapped.
      const jack_nframes_t f = jack_last_frame_time(c);
      t->cycleStart_ += static_cast<std::int32_t>(f - t->lastFrame32_);
      t->lastFrame32_ = f;
    }
    for (auto& slot : t->slots_) {
      TEntry* e = slot.load();
      if (!e) continue;
      jack_port_t* p = e->port.load();
      if (!p) continue;
      void* buffer = jack_port_get_buffer(p, frames);
      if (e->output) {
        jack_midi_clear_buffer(buffer);
        if (e->state.load() != TJackPortState::Ready) continue;
        if (e->timed)
          t->PlaceTimed(*e, buffer, frames);
        else
          Drain(*e, buffer);
      } else if (e->live.load() && e->deliver) {
        const std::uint32_t count = jack_midi_get_event_count(buffer);
        jack_client_t* c = t->processClient_.load();
        const jack_nframes_t cycle = c ? jack_last_frame_time(c) : 0;
        const std::int64_t steadyMinusJackNs = SteadyNowNs() - (c ? static_cast<std::int64_t>(jack_get_time()) * 1000 : 0);
        for (std::uint32_t i = 0; i < count; ++i) {
          jack_midi_event_t event;
          if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0) continue;
          tDeliveryNs = c ? static_cast<std::int64_t>(jack_frames_to_time(c, cycle + event.time)) * 1000 + steadyMinusJackNs : 0;
          e->deliver(event.buffer, event.size);
        }
        tDeliveryNs = 0;
      }
    }
    t->cycles_.fetch_add(1);
    t->inProcess_.fetch_sub(1);
    return 0;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<TEntry>> ports_, closing_;  // under mutex_
  unsigned long wanted_ = 0, listed_ = 0, overdue_ = 0;    // listings, under mutex_
  TJackMidiListing last_;                                  // under mutex_
  bool unanswered_ = false;  // under mutex_: a close waited in vain; the thread has not come back since
  TSocketWait wait_;
  std::atomic<bool> gone_{false};
  std::atomic<unsigned long> generation_{0};  // the server's (jack_guard.h) when client_ was made
  std::atomic<bool> peersChanged_{false};
  std::atomic<unsigned long> returns_{0};
  std::atomic<bool> clientOpen_{false};
  jack_client_t* client_ = nullptr;  // the thread's
  Clock::time_point retryAt_{};      // the thread's: when refused connections are asked again
  int made_ = 0;                     // the thread's: ports named so far
  std::array<std::atomic<TEntry*>, kSlots> slots_;
  std::atomic<int> inProcess_{0};
  std::atomic<jack_client_t*> processClient_{nullptr};
  std::atomic<jack_nframes_t> rate_{48000};
  std::int64_t cycleStart_ = 0;   // the process thread's
  jack_nframes_t lastFrame32_ = 0;  // the process thread's
  std::atomic<unsigned long> cycles_{0};
  std::atomic<bool> stop_{false};
  TThreadGroup thread_{kEndWithin};  // last: joined before the rest goes
};

// Kept by the process and by every port open on it: a port that a static object holds past the
// process's own reference still has its client, which ends with the last of them.
const std::shared_ptr<TJackThread>& Client() {
  static const std::shared_ptr<TJackThread> client = std::make_shared<TJackThread>();
  return client;
}

TJackThread& Thread() { return *Client(); }

}  // namespace

std::int64_t JackDeliveryNs() { return tDeliveryNs; }

TJackMidiListing JackMidiPorts(milliseconds bound) { return Thread().List(bound); }

unsigned long JackMidiReturns() { return Thread().Returns(); }

bool JackMidiClientOpen() { return Thread().ClientOpen(); }

std::shared_ptr<TJackMidiPort> TJackMidiPort::Open(bool output, const std::string& peer, TJackDeliver deliver) {
  auto e = std::make_shared<TEntry>();
  e->output = output;
  e->peer = peer;
  e->deliver = std::move(deliver);
  if (output) e->ring = jack_ringbuffer_create(kRingBytes);
  Client()->Add(e);
  return std::shared_ptr<TJackMidiPort>(new TJackMidiPort(std::move(e), Client()));
}

std::shared_ptr<TJackMidiPort> TJackMidiPort::OpenTimed(const std::string& name) {
  auto e = std::make_shared<TEntry>();
  e->output = true;
  e->timed = true;
  e->shortName = name;
  e->ring = jack_ringbuffer_create(sizeof(TClockMsg) * TClockQueue::kRoom);
  Client()->Add(e);
  return std::shared_ptr<TJackMidiPort>(new TJackMidiPort(std::move(e), Client()));
}

void TJackMidiPort::SendTimed(const TClockMsg& message) {
  if (!entry_->timed) return;
  const TJackPortState s = entry_->state.load();
  if (s != TJackPortState::Opening && s != TJackPortState::Ready) return;
  std::lock_guard lock(entry_->sendMutex);
  if (jack_ringbuffer_write_space(entry_->ring) < sizeof message) return;  // a full queue drops
  jack_ringbuffer_write(entry_->ring, reinterpret_cast<const char*>(&message), sizeof message);
}

TJackMidiPort::~TJackMidiPort() { Close(milliseconds(250)); }

void TJackMidiPort::Send(const std::uint8_t* bytes, std::size_t length) {
  if (!entry_->output || entry_->timed || length == 0 || length > 0xFFFF) return;
  const TJackPortState s = entry_->state.load();
  if (s != TJackPortState::Opening && s != TJackPortState::Ready) return;
  std::lock_guard lock(entry_->sendMutex);
  const auto n = static_cast<std::uint16_t>(length);
  if (jack_ringbuffer_write_space(entry_->ring) < sizeof n + length) return;  // a full queue drops
  jack_ringbuffer_write(entry_->ring, reinterpret_cast<const char*>(&n), sizeof n);
  jack_ringbuffer_write(entry_->ring, reinterpret_cast<const char*>(bytes), length);
}

TJackPortState TJackMidiPort::State() const { return entry_->state.load(); }

EJackProblem TJackMidiPort::Problem() const { return entry_->problem.load(); }

const std::string& TJackMidiPort::Peer() const { return entry_->peer; }

void TJackMidiPort::Close(milliseconds bound) {
  auto& client = *static_cast<TJackThread*>(client_.get());
  if (entry_->live.exchange(false) && !entry_->output) client.Quiesce();
  client.Remove(entry_, bound);
}

}  // namespace qv

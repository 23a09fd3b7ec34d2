#include "sync/io/jack_transport.h"

#include <jack/jack.h>
#include <jack/transport.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include <sys/prctl.h>

#include "platform/steady_clock_ns.h"
#include "platform/thread_group.h"
#include "soundserver/io/jack_guard.h"
#include "soundserver/io/jack_watch.h"
#include "soundserver/io/socket_wait.h"
#include "sync/transport_place.h"

namespace qv {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Each look is a wake-up (tens of microseconds of a core on a virtual machine, more from idle):
// often while the transport rolls or a move of ours is on its way, less often at rest, within the
// rest's budget. At rest the thread's timer slack lets the kernel join the look to another
// wake-up; a start another client made is told from the place it started from (the transport's
// own frame and time), so a later look loses no step of it.
constexpr milliseconds kTransportPoll{15};
constexpr milliseconds kTransportRestPoll{100};
constexpr std::chrono::nanoseconds kTransportRestSlack{milliseconds(10)};
// A master that does not follow looks at rest only for another client's start (or a leader's
// steps): rarer, so that its rest costs next to nothing.
constexpr milliseconds kTransportMasterRestPoll{200};
constexpr milliseconds kTransportForever{1 << 30};
constexpr auto kTransportLibraryTry = std::chrono::seconds(10);
constexpr milliseconds kTransportLook{20};  // after a change in the socket's folder, for three seconds
constexpr int kTransportLooks = 150;
// A move of our own shows in the transport within a few cycles; what it shows until then is
// taken as ours, not told back to the song.
constexpr auto kTransportOwnMoveWithin = std::chrono::seconds(2);
// A start seen this late (a look at rest, its slack and a little) still plays its first step, at
// once: a start from the top keeps its first step.
constexpr double kTransportLateStartUs =
    std::chrono::duration<double, std::micro>(kTransportRestPoll + kTransportRestSlack + milliseconds(40)).count();
constexpr milliseconds kTransportEndWithin{1000};
constexpr double kTransportDefaultBpm = 120.0;

double TransportStepNs(double bpm) { return 60e9 / (bpm * kSyncStepsPerBeat); }

// JACK 2 keeps its times on the raw monotonic clock, which the steady clock's corrections leave
// behind (by most of a second after a few hours): its times are moved onto the steady clock.
double SteadyLessJackUs() {
  return static_cast<double>(SteadyNowNs()) / 1000.0 - static_cast<double>(jack_get_time());
}

// What a poll saw.
struct TTransportSeen {
  jack_transport_state_t State = JackTransportStopped;
  jack_position_t Pos{};
  double Us = 0;  // the position's time on the steady clock, in microseconds
  bool Rolling() const { return State == JackTransportRolling; }
};

// A move the program asked for, until the transport shows it.
struct TTransportOwnMove {
  bool Rolling = false;
  std::optional<jack_nframes_t> Frame;
  double AskedUs = 0;
  Clock::time_point Until;
};

struct TTransportCommand {
  bool Start = false;  // else Stop
  std::int64_t Step = 0;
  std::int64_t AtNs = 0;
  bool Paused = false;
};

}  // namespace

struct TJackTransportSync::TWorker {
  bool follow = false, master = false;
  std::function<void(std::function<void(ISongFollower&)>)> tell;  // to the GUI thread

  std::atomic<double> songBpm{kTransportDefaultBpm};
  // The song's last step and when it sounds, for the timebase: written under anchorMutex, read
  // by the process thread without a lock (a sequence count, odd while written).
  std::mutex anchorMutex;
  std::atomic<std::uint32_t> anchorSeq{0};
  std::atomic<std::int64_t> anchorStep{0}, anchorNs{0};
  std::atomic<bool> playing{false};
  std::atomic<std::int64_t> stoppedNs{0};  // the song's last stop, on the steady clock

  std::mutex mutex;
  std::deque<TTransportCommand> commands;  // under mutex
  std::condition_variable ended;
  bool done = false;  // under mutex

  std::atomic<bool> quit{false}, gone{false};
  std::atomic<bool> connected{false}, isMaster{false}, activated{false};
  std::atomic<unsigned long> returns{0};
  TSocketWait wait;

  // The thread's.
  jack_client_t* client = nullptr;
  bool active = false;  // activated, with the timebase: while the song plays or the transport rolls
  // The timebase's: the master's client, kept after a loss (its cycle may still run once; a lost
  // client is never closed).
  std::atomic<jack_client_t*> timebaseClient{nullptr};
  std::optional<TTransportSeen> last;
  std::optional<TTransportOwnMove> own;
  std::atomic<unsigned long> generation{0};  // the server's (jack_guard.h) when the client was made
  double toldBpm = 0;
  bool slack = false;  // the thread's timer slack is the rest's

  // play: none keeps the song's play as its start or stop left it.
  void SetAnchor(std::int64_t step, std::int64_t ns, std::optional<bool> play) {
    std::lock_guard lock(anchorMutex);
    anchorSeq.fetch_add(1);
    anchorStep.store(step);
    anchorNs.store(ns);
    if (play) playing.store(*play);
    anchorSeq.fetch_add(1);
  }

  // Threads: JACK process. False while written (a few tries) or while the song rests.
  bool ReadAnchor(std::int64_t& step, std::int64_t& ns) const {
    for (int tries = 0; tries < 4; ++tries) {
      const std::uint32_t seq = anchorSeq.load();
      if (seq & 1U) continue;
      step = anchorStep.load();
      ns = anchorNs.load();
      const bool play = playing.load();
      if (anchorSeq.load() == seq) return play;
    }
    return false;
  }

  void Ask(TTransportCommand c) {
    {
      std::lock_guard lock(mutex);
      commands.push_back(c);
    }
    wait.Wake();
  }

  void Tell(std::function<void(ISongFollower&)> f) {
    if (!quit.load()) tell(std::move(f));
  }

  // --- the thread ---

  void Run() {
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    const std::string socket = JackSocketPath();
    auto libraryTry = Clock::now();
    int looks = 0;
    bool ever = false;
    while (!quit.load()) {
      if (!client) {
        if (Clock::now() >= libraryTry || SocketAccepts(socket)) {
          if (Open()) {
            if (ever) returns.fetch_add(1);
            ever = true;
            continue;
          }
          libraryTry = Clock::now() + kTransportLibraryTry;
        }
        const auto untilTry =
            std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(libraryTry - Clock::now()));
        const bool looking = looks > 0;
        if (looking) --looks;
        if (wait.Wait(socket, looking ? std::min(kTransportLook, untilTry) : untilTry))
          looks = kTransportLooks;
        continue;
      }
      if (gone.exchange(false)) {
        Lose();
        looks = kTransportLooks;  // a server that restarts comes back at once
        continue;
      }
      std::deque<TTransportCommand> asked;
      {
        std::lock_guard lock(mutex);
        asked.swap(commands);
      }
      {
        // A server's end heard by any client of the process: no call into it from here on.
        const TJackGuard guard;
        if (!JackServerLives(generation)) {
          gone.store(true);
          continue;
        }
        for (const TTransportCommand& c : asked) {
          if (c.Start && master) TakeTimebase();
          c.Start ? MoveToSong(c.Step, c.AtNs) : StopTransport(c.Paused);
        }
        const jack_transport_state_t state = Poll();
        // Another client's start, or the steps of a song a MIDI clock leads (no start is told
        // then): the timebase from there. The song stopped and the transport stands (our own
        // stop shown): out of the cycle.
        if (master && !active && (state != JackTransportStopped || playing.load())) TakeTimebase();
        if (active && !playing.load() && state == JackTransportStopped && !own) Rest();
      }
      const bool moving = own || active || (last && last->State != JackTransportStopped);
      RestSlack(!moving);
      wait.Wait("", !follow && !master && !own ? kTransportForever
                    : moving                   ? kTransportPoll
                    : follow                   ? kTransportRestPoll
                                               : kTransportMasterRestPoll);
    }
    if (client) {
      const TJackGuard guard;
      if (JackServerLives(generation)) jack_client_close(client);  // else left, as a lost one is
    }
    client = nullptr;
    connected.store(false);
    isMaster.store(false);
    activated.store(false);
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    ended.notify_all();
  }

  // At rest the looks may come a little later, so the kernel may join them to another wake-up;
  // while something moves they keep their time (0: the thread's default slack).
  void RestSlack(bool rest) {
    if (rest == slack) return;
    slack = rest;
    ::prctl(PR_SET_TIMERSLACK, rest ? static_cast<unsigned long>(kTransportRestSlack.count()) : 0UL, 0, 0, 0);
  }

  bool Open() {
    const TJackGuard guard;
    const unsigned long made = JackServerGeneration();
    jack_client_t* c = jack_client_open("Quintavel transport", JackNoStartServer, nullptr);
    if (!c) return false;
    gone.store(false);
    generation = made;
    jack_on_info_shutdown(
        c,
        [](jack_status_t, const char*, void* self) {
          auto* w = static_cast<TWorker*>(self);
          JackServerEnded(w->generation);
          w->gone.store(true);
          w->wait.Wake();
        },
        this);
    client = c;
    active = false;
    last.reset();
    own.reset();
    // A song that plays already (a server that came back, a master chosen while it plays) takes
    // the transport with it; at rest the master's client waits for a start.
    std::int64_t step = 0, ns = 0;
    if (ReadAnchor(step, ns)) {
      if (master) TakeTimebase();
      const double steps = static_cast<double>(step) +
                           static_cast<double>(SteadyNowNs() - ns) / TransportStepNs(songBpm.load());
      const auto next = static_cast<std::int64_t>(std::ceil(steps));
      MoveToSong(next, ns + static_cast<std::int64_t>(static_cast<double>(next - step) *
                                                      TransportStepNs(songBpm.load())));
    }
    isMaster.store(master);
    connected.store(true);
    return true;
  }

  // JACK calls a timebase only in an activated client's cycle, and an activated client takes part
  // in every cycle (about 1 % of a core): the master's client is activated only while the song
  // plays or the transport rolls. Taken unconditionally at every start: the user chose the
  // program as the master, so it takes over from any other that took it meanwhile. One that
  // fails is tried again at the next look while the transport rolls.
  void TakeTimebase() {
    timebaseClient.store(client);  // before the activation: the timebase reads it
    if (jack_set_timebase_callback(client, 0, &TWorker::Timebase, this) != 0 ||
        (!active && jack_activate(client) != 0))
      return;
    active = true;
    activated.store(true);
  }

  // At rest: no part in the cycle and no timebase (the transport shows no bar and beat). Out of
  // the cycle first: libjack's release clears the callback while its cycle may be about to call it
  // (seen as a call through a null pointer on the client's own thread).
  void Rest() {
    jack_deactivate(client);
    jack_release_timebase(client);
    active = false;
    activated.store(false);
  }

  // The client of a server that went is left to the process's end, not closed: a close that
  // comes after a new server of the same name started crashes in libjack (seen when jackd was
  // killed and started again at once).
  void Lose() {
    client = nullptr;
    active = false;
    activated.store(false);
    connected.store(false);
    isMaster.store(false);
    last.reset();
    own.reset();
  }

  // The transport's own timebase when another client gives one, else the song's tempo from
  // frame 0 (our own timebase is the song's clock, not the transport's frame).
  bool Foreign(const jack_position_t& pos) const {
    return !isMaster.load() && (pos.valid & JackPositionBBT) && pos.beats_per_minute > 0;
  }
  double Bpm(const jack_position_t& pos) const {
    return Foreign(pos) ? pos.beats_per_minute : songBpm.load();
  }
  double StepsOf(const jack_position_t& pos) const {
    if (Foreign(pos))
      return StepsOfBarBeatTick(pos.bar, pos.beat, pos.tick, pos.ticks_per_beat, pos.beats_per_bar);
    return StepsAtFrame(pos.frame, songBpm.load(), pos.frame_rate);
  }
  // The song's place at a time (microseconds on the steady clock) while the transport rolls.
  double StepsAt(const TTransportSeen& s, double us) const {
    return StepsOf(s.Pos) + (us - s.Us) * 1000.0 / TransportStepNs(Bpm(s.Pos));
  }
  double Tolerance(const jack_position_t& pos) const {
    return std::max(pos.frame_rate * 0.05, 3.0 * jack_get_buffer_size(client));
  }

  TTransportSeen Query() const {
    TTransportSeen s;
    s.State = jack_transport_query(client, &s.Pos);
    if (s.Pos.frame_rate == 0) s.Pos.frame_rate = jack_get_sample_rate(client);
    s.Us = static_cast<double>(s.Pos.usecs) + SteadyLessJackUs();
    return s;
  }

  void MoveToSong(std::int64_t step, std::int64_t atNs) {
    const TTransportSeen s = Query();
    const double nowUs = static_cast<double>(SteadyNowNs()) / 1000.0;
    const double atUs = atNs > 0 ? static_cast<double>(atNs) / 1000.0 : nowUs;
    // A stop of ours still on its way (a pause and a play at once) is as good as done: the start
    // asked now takes its place (JACK keeps the last command asked).
    const bool stopped = s.State == JackTransportStopped || (own && !own->Rolling);
    // Already there: the transport that started the song, or one that rolls with it.
    if (!stopped && std::abs(StepsAt(s, atUs) - static_cast<double>(step)) < 1.0) return;
    // A stopped transport starts in the next cycle and rolls from the one after it; a rolling
    // one moves in the next. Then it stands on the step's frame when the step sounds.
    jack_nframes_t frames = 0;
    jack_time_t usecs = 0, nextUsecs = 0;
    float period = 0;
    double rollsUs = nowUs;
    if (jack_get_cycle_times(client, &frames, &usecs, &nextUsecs, &period) == 0)
      rollsUs = static_cast<double>(nextUsecs) + SteadyLessJackUs() +
                (s.State == JackTransportStopped ? period : 0);
    const double bpm = Bpm(s.Pos);
    const double lead = (atUs - rollsUs) * s.Pos.frame_rate / 1e6;
    const auto frame = static_cast<jack_nframes_t>(std::max<std::int64_t>(
        0, FrameOfSteps(static_cast<double>(step), bpm, s.Pos.frame_rate) - std::llround(lead)));
    jack_transport_locate(client, frame);
    if (stopped) jack_transport_start(client);
    own = TTransportOwnMove{true, frame, nowUs, Clock::now() + kTransportOwnMoveWithin};
  }

  void StopTransport(bool paused) {
    const TTransportSeen s = Query();
    const bool stop = s.State != JackTransportStopped, top = !paused && s.Pos.frame != 0;
    if (stop) jack_transport_stop(client);
    if (top) jack_transport_locate(client, 0);
    if (stop || top)
      own = TTransportOwnMove{false, top ? std::optional<jack_nframes_t>(0) : std::nullopt,
                              static_cast<double>(SteadyNowNs()) / 1000.0,
                              Clock::now() + kTransportOwnMoveWithin};
  }

  bool Shows(const TTransportOwnMove& m, const TTransportSeen& s) const {
    if (s.Rolling() != m.Rolling || (!m.Rolling && s.State != JackTransportStopped)) return false;
    return !m.Frame || RolledOnFrom(static_cast<double>(*m.Frame), m.AskedUs, s);
  }

  // The transport stands at frame, or rolled on from it since sinceUs, with no move meanwhile.
  bool RolledOnFrom(double frame, double sinceUs, const TTransportSeen& s) const {
    const double since = std::max(0.0, s.Us - sinceUs) * s.Pos.frame_rate / 1e6;
    const double off = static_cast<double>(s.Pos.frame) - frame;
    return off >= -Tolerance(s.Pos) && off <= since + Tolerance(s.Pos);
  }

  // The transport's state as seen now.
  jack_transport_state_t Poll() {
    const TTransportSeen s = Query();
    if (own) {
      if (Shows(*own, s) || Clock::now() >= own->Until) own.reset();
      last = s;
      return s.State;
    }
    if (!follow) {
      last = s;
      return s.State;
    }
    // Starting waits for clients that get ready to roll: the start or move is told when the
    // transport rolls.
    if (s.State == JackTransportStarting) return s.State;
    const double nowUs = static_cast<double>(SteadyNowNs()) / 1000.0;
    if (!last) {
      if (s.Rolling()) TellStart(s, nowUs, nullptr);
      last = s;
      return s.State;
    }
    // Where the transport would stand had nobody moved it.
    const double rolled = last->Rolling() ? (s.Us - last->Us) * s.Pos.frame_rate / 1e6 : 0;
    const bool moved = std::abs(static_cast<double>(s.Pos.frame) - static_cast<double>(last->Pos.frame) -
                                rolled) > Tolerance(s.Pos);
    const auto place = static_cast<std::int64_t>(std::floor(StepsAt(s, s.Rolling() ? nowUs : s.Us) + 1e-9));
    if (s.Rolling() && !last->Rolling()) {
      TellStart(s, nowUs, RolledOnFrom(static_cast<double>(last->Pos.frame), last->Us, s) ? &*last : nullptr);
    } else if (!s.Rolling() && last->Rolling()) {
      Tell([](ISongFollower& f) { f.LeaderStop(true); });
      if (moved) Tell([place](ISongFollower& f) { f.LeaderLocate(place); });
    } else if (moved) {
      Tell([place](ISongFollower& f) { f.LeaderLocate(place); });
    }
    if (Foreign(s.Pos) && std::abs(s.Pos.beats_per_minute - toldBpm) > 1e-3) {
      toldBpm = s.Pos.beats_per_minute;
      Tell([bpm = toldBpm](ISongFollower& f) { f.LeaderTempo(bpm); });
    }
    last = s;
    return s.State;
  }

  // The song plays from the step the transport started in (stood: where it stood before, when it
  // rolled from there; else the step it is in), at the time that step's frame passed, when that was
  // a moment ago; else from the next step, when its frame comes.
  void TellStart(const TTransportSeen& s, double nowUs, const TTransportSeen* stood) {
    const double perUs = 1000.0 / TransportStepNs(Bpm(s.Pos));
    const double atPos = StepsOf(s.Pos);
    double step = std::floor((stood ? StepsOf(stood->Pos) : StepsAt(s, nowUs)) + 1e-9);
    double startUs = s.Us + (step - atPos) / perUs;
    if (nowUs - startUs > kTransportLateStartUs) {
      step = std::floor(StepsAt(s, nowUs) + 1e-9) + 1;
      startUs = s.Us + (step - atPos) / perUs;
    }
    const auto songStep = static_cast<std::int64_t>(step);
    const auto atNs = static_cast<std::int64_t>(startUs * 1000.0);
    Tell([songStep, atNs](ISongFollower& f) { f.LeaderStart(songStep, atNs); });
  }

  // Threads: JACK process. The song's place from its last step while it plays with the rolling
  // transport, else the transport's frame at the song's tempo.
  static void Timebase(jack_transport_state_t state, jack_nframes_t, jack_position_t* pos, int, void* self) {
    auto* w = static_cast<TWorker*>(self);
    const double bpm = w->songBpm.load();
    std::int64_t step = 0, ns = 0;
    double steps = 0;
    jack_nframes_t frames = 0;
    jack_time_t usecs = 0, nextUsecs = 0;
    float period = 0;
    jack_client_t* client = w->timebaseClient.load();
    if (state == JackTransportRolling && client && w->ReadAnchor(step, ns) &&
        jack_get_cycle_times(client, &frames, &usecs, &nextUsecs, &period) == 0) {
      // pos is the next cycle's.
      const double nextNs = (static_cast<double>(nextUsecs) + SteadyLessJackUs()) * 1000.0;
      steps = static_cast<double>(step) + (nextNs - static_cast<double>(ns)) / TransportStepNs(bpm);
    } else {
      steps = StepsAtFrame(pos->frame, bpm, pos->frame_rate);
    }
    const TBarBeatTick t = BarBeatTickOf(steps);
    pos->valid = JackPositionBBT;
    pos->bar = t.Bar;
    pos->beat = t.Beat;
    pos->tick = t.Tick;
    pos->bar_start_tick = t.BarStartTick;
    pos->beats_per_bar = kSyncBeatsPerBox;
    pos->beat_type = 4;
    pos->ticks_per_beat = kTransportTicksPerBeat;
    pos->beats_per_minute = bpm;
  }
};

TJackTransportSync::TJackTransportSync(ISongFollower& song, bool follow, bool master, TPostToGui post)
    : worker_(std::make_shared<TWorker>()), alive_(std::make_shared<std::atomic<bool>>(true)) {
  worker_->follow = follow;
  worker_->master = master;
  worker_->tell = [post = std::move(post), alive = alive_,
                   song = &song](std::function<void(ISongFollower&)> f) {
    post([alive, song, f = std::move(f)] {
      if (alive->load()) f(*song);
    });
  };
  ProcessThreads().Run([w = worker_] { w->Run(); });
}

TJackTransportSync::~TJackTransportSync() {
  alive_->store(false);
  worker_->quit.store(true);
  worker_->wait.Wake();
  std::unique_lock lock(worker_->mutex);
  worker_->ended.wait_for(lock, kTransportEndWithin, [&] { return worker_->done; });
}

void TJackTransportSync::SongStarted(std::int64_t songStep, std::int64_t atNs, bool) {
  worker_->SetAnchor(songStep, atNs > 0 ? atNs : SteadyNowNs(), true);
  worker_->Ask({true, songStep, atNs, false});
}

// A step plays the song (a MIDI clock leader's steps come without a start), unless it was due
// before the last stop: the step timer's tick that ran beside the stop.
void TJackTransportSync::SongStep(std::int64_t songStep, std::int64_t atNs) {
  worker_->SetAnchor(songStep, atNs,
                     atNs > worker_->stoppedNs.load() ? std::optional<bool>(true) : std::nullopt);
}

void TJackTransportSync::SongStopped(bool paused) {
  worker_->stoppedNs.store(SteadyNowNs());
  worker_->SetAnchor(0, 0, false);
  worker_->Ask({false, 0, 0, paused});
}

void TJackTransportSync::SongTempo(double bpm) {
  if (bpm > 0) worker_->songBpm.store(bpm);
}

bool TJackTransportSync::Connected() const { return worker_->connected.load(); }
bool TJackTransportSync::Master() const { return worker_->isMaster.load(); }
bool TJackTransportSync::Activated() const { return worker_->activated.load(); }
unsigned long TJackTransportSync::Returns() const { return worker_->returns.load(); }

}  // namespace qv

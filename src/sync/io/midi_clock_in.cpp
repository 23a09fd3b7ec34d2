#include "sync/io/midi_clock_in.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>

#include "midi/io/jack_midi.h"
#include "midi/io/midi_in.h"
#include "platform/steady_clock_ns.h"

namespace qv {
namespace {

constexpr std::int64_t kLookNs = 100'000'000;  // how often a silent clock is looked at
constexpr std::chrono::milliseconds kJackClose{100};

}  // namespace

TMidiClockIn::TMidiClockIn(const std::string& input, ISongFollower& song, TPostToGui post, TLeaderStepNow step)
    : song_(song), post_(std::move(post)), step_(std::move(step)) {
  // The input is listed and opened on the own thread: a JACK listing may wait on its server.
  watch_ = std::thread([this, input] {
    pthread_setname_np(pthread_self(), "qv clock watch");
    Open(input);
    Watch();
    // No message comes after these.
    if (jack_) jack_->Close(kJackClose);
    if (in_) in_->CloseAll();
  });
}

TMidiClockIn::~TMidiClockIn() {
  alive_->store(false);
  quit_.store(true);
  wake_.release();
  watch_.join();
}

void TMidiClockIn::Open(const std::string& input) {
  if (input.empty()) return;
  try {
    // The system's ports as the window lists them; a JACK port the short listing missed (a busy
    // server) is looked for in JACK's own, which waits for its server longer.
    for (TMidiApi api : {TMidiApi::System, TMidiApi::Jack}) {
      auto in = std::make_unique<TMidiIn>(api);
      const auto& names = in->Devices();
      const auto it = std::find(names.begin(), names.end(), input);
      if (it == names.end()) continue;
      const int index = static_cast<int>(it - names.begin());
      if (in->Api(index) == TMidiApi::Jack) {
        // Heard on JACK's process thread, each message at the frame its sender placed it.
        jack_ = TJackMidiPort::Open(false, input, [this](const std::uint8_t* bytes, std::size_t n) {
          if (bytes[0] != 0xF0) Heard(bytes[0], n > 1 ? bytes[1] : 0, n > 2 ? bytes[2] : 0, JackDeliveryNs());
        });
        return;
      }
      in->SetOnMidiData([this](int, std::uint8_t s, std::uint8_t d1, std::uint8_t d2) { Heard(s, d1, d2, SteadyNowNs()); });
      in->Open(index);
      in_ = std::move(in);
      return;
    }
    throw EMWError("not listed");
  } catch (const std::exception& e) {
    const std::string news = kClockInputMissing + input + " (" + e.what() + ")";
    if (post_) post_([this, news, alive = alive_] {
        if (alive->load()) song_.LeaderNews(news);
      });
  }
}

void TMidiClockIn::Heard(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::int64_t atNs) {
  if (!ring_.Push({status, data1, data2, atNs})) return;  // counted: the own thread tells it
  wake_.release();
}

void TMidiClockIn::Take(const TClockHeard& m) {
  const TFollow f = follow_.Message(m.Status, m.Data1, m.Data2, m.AtNs);
  // A Stop placed after the steps still waiting for their time comes at its own.
  if (f.What == EFollow::Stop && m.AtNs > SteadyNowNs()) {
    later_.push_back(f);
    return;
  }
  Do(f);
}

void TMidiClockIn::Do(const TFollow& f) {
  if (f.What == EFollow::None) return;
  if (f.What == EFollow::Step) {
    if (step_) step_(f.AtNs);  // at once: the step timer waits for its time
    return;
  }
  Post(f);
}

void TMidiClockIn::Post(const TFollow& f) {
  if (!post_) return;
  post_([this, f, alive = alive_] {
    if (!alive->load()) return;
    switch (f.What) {
      case EFollow::Start:
        song_.LeaderStart(f.SongStep, f.AtNs);
        break;
      case EFollow::Stop:
        song_.LeaderStop(false);
        break;
      case EFollow::Locate:
        song_.LeaderLocate(f.SongStep);
        break;
      case EFollow::Tempo:
        song_.LeaderTempo(f.Bpm);
        break;
      case EFollow::Lost:
        song_.LeaderNews(kClockStoppedNews);
        song_.LeaderStop(true);
        break;
      default:
        break;
    }
  });
}

void TMidiClockIn::Watch() {
  while (!quit_.load()) {
    std::int64_t waitNs = kLookNs;
    if (!later_.empty()) waitNs = std::clamp<std::int64_t>(later_.front().AtNs - SteadyNowNs(), 0, waitNs);
    (void)wake_.try_acquire_for(std::chrono::nanoseconds(waitNs));
    if (quit_.load()) return;
    while (wake_.try_acquire()) {
    }  // the ring is read whole: one look for all the messages that woke it
    TClockHeard m;
    while (ring_.Pop(m)) Take(m);
    dropped_.fetch_add(ring_.TakeDropped());
    const std::int64_t now = SteadyNowNs();
    while (!later_.empty() && later_.front().AtNs <= now) {
      const TFollow f = later_.front();
      later_.pop_front();
      Do(f);
    }
    Do(follow_.Check(now));
  }
}

}  // namespace qv

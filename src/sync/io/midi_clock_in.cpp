#include "sync/io/midi_clock_in.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "midi/io/jack_midi.h"
#include "midi/io/midi_in.h"
#include "platform/steady_clock_ns.h"

namespace qv {

TMidiClockIn::TMidiClockIn(const std::string& input, ISongFollower& song, TPostToGui post, TLeaderStepNow step)
    : song_(song), post_(std::move(post)), step_(std::move(step)) {
  // The input is listed and opened on the watch's thread: a JACK listing may wait on its server.
  watch_ = std::thread([this, input] {
    pthread_setname_np(pthread_self(), "qv clock watch");
    Open(input);
    Watch();
    if (in_) in_->CloseAll();  // no message comes after this
  });
}

TMidiClockIn::~TMidiClockIn() {
  alive_->store(false);
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  quitCv_.notify_all();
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
      // A JACK sender's message at the frame it placed it; any other as it arrives.
      in->SetOnMidiData([this](int, std::uint8_t s, std::uint8_t d1, std::uint8_t d2) {
        const std::int64_t placed = JackDeliveryNs();
        Heard(s, d1, d2, placed ? placed : SteadyNowNs());
      });
      in->Open(static_cast<int>(it - names.begin()));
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
  TFollow f;
  {
    std::lock_guard lock(mutex_);
    f = follow_.Message(status, data1, data2, atNs);
    // A Stop placed after the steps still waiting for their time comes at its own.
    if (f.What == EFollow::Stop && atNs > SteadyNowNs()) {
      later_.push_back(f);
      quitCv_.notify_all();
      return;
    }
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
  std::unique_lock lock(mutex_);
  while (!quit_) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    if (!later_.empty())
      until = std::min(until, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(later_.front().AtNs)));
    quitCv_.wait_until(lock, until);
    if (quit_) return;
    const std::int64_t now = SteadyNowNs();
    std::vector<TFollow> due;
    while (!later_.empty() && later_.front().AtNs <= now) {
      due.push_back(later_.front());
      later_.pop_front();
    }
    due.push_back(follow_.Check(now));
    lock.unlock();
    for (const TFollow& f : due) Do(f);
    lock.lock();
  }
}

}  // namespace qv

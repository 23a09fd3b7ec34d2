#include "audio/io/embedded_synth.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "audio/io/event_time.h"
#include "audio/io/fluid/fluid_api.h"
#include "platform/wake_signal.h"
#include "platform/modules.h"

namespace qv {

std::string DefaultSoundFontPath() {
  const char* path = std::getenv("QUINTAVEL_SOUNDFONT");
  return path && *path ? path : "/usr/share/sounds/sf2/default-GM.sf2";
}

TSynthError SoundFontProblem(const std::string& path) {
  using E = ESynthError;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) return {E::SoundFontMissing, path};
  if (!std::filesystem::is_regular_file(status)) return {E::SoundFontNotAFile, path};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {E::SoundFontUnreadable, path, std::strerror(errno)};
  // A SoundFont is a RIFF file of the form "sfbk"; the library's own refusal says nothing more.
  char head[12] = {};
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  ::close(fd);
  if (got < 0) return {E::SoundFontUnreadable, path, std::strerror(errno)};
  if (got < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "sfbk", 4) != 0)
    return {E::SoundFontNotASoundFont, path};
  return {};
}

TEmbeddedSynth::TEmbeddedSynth(const std::string& soundFontPath, TLoad load, double rate,
                               const std::function<void()>& beforeSoundFont)
    : soundFontPath_(soundFontPath), rate_(rate), idleAfterFrames_(static_cast<long>(3 * rate)) {
  held_.reserve(kHeldEvents);
  if (load == TLoad::InBackground) StartLoad();
  if (load == TLoad::Now) std::call_once(loadStarted_, [&] { Load(soundFontPath_, beforeSoundFont); });
}

void TEmbeddedSynth::StartLoad() {
  // In the background the library itself is set up there too: that alone takes a moment.
  std::call_once(loadStarted_, [this] { loader_ = std::thread([this] { Load(soundFontPath_, {}); }); });
}

TEmbeddedSynth::~TEmbeddedSynth() {
  if (loader_.joinable()) loader_.join();
  if (synth_) fluid_->deleteSynth(synth_);
  if (settings_) fluid_->deleteSettings(settings_);
}

void TEmbeddedSynth::Load(const std::string& soundFontPath, const std::function<void()>& beforeSoundFont) {
  std::string why;
  const auto entry = reinterpret_cast<TFluidApiEntry>(ModuleEntry(kFluidModuleName, kFluidApiSymbol, why));
  fluid_ = entry ? entry() : nullptr;
  if (fluid_) settings_ = fluid_->newSettings();
  if (settings_) {
    // Only the thread that renders touches the synthesiser (see Send), so it needs no lock of its
    // own, and the audio thread never waits for one.
    fluid_->setInt(settings_, "synth.threadsafe-api", 0);
    fluid_->setNum(settings_, "synth.sample-rate", rate_);
    // The library's cap of 256 voices is reached by a full song: voices would be stolen. A voice
    // costs only while it sounds, so a higher cap costs nothing until it is used.
    fluid_->setInt(settings_, "synth.polyphony", kPolyphony);
    synth_ = fluid_->newSynth(settings_);
    // The library's reverb and chorus begin with whatever their memory held (2.3): a reset clears
    // them, or the first blocks may be any numbers, infinities among them.
    if (synth_) fluid_->systemReset(synth_);
  }
  if (!fluid_) {
    loadError_ = {ESynthError::ModuleNotLoaded, {}, why};
  } else if (!synth_) {
    loadError_ = {ESynthError::NotCreated};
  } else {
    if (beforeSoundFont) beforeSoundFont();
    loadError_ = SoundFontProblem(soundFontPath);
    if (!loadError_ && fluid_->sfload(synth_, soundFontPath.c_str(), 1) == FLUID_FAILED)
      loadError_ = {ESynthError::SoundFontDamaged, soundFontPath};
  }
  // What was sent meanwhile is applied first, in order; the audio thread renders only after.
  std::lock_guard lock(sendMutex_);
  for (const TTimedMidiEvent& event : pending_) Apply(event.bytes, event.length);
  pending_.clear();
  ready_.store(true, std::memory_order_release);
  ready_.notify_all();
}

const TSynthError& TEmbeddedSynth::LoadError() {
  StartLoad();  // a load on request that nobody requested yet
  ready_.wait(false, std::memory_order_acquire);
  return loadError_;
}

void TEmbeddedSynth::Send(const std::uint8_t* bytes, std::size_t length, std::int64_t timeNs) {
  if (!bytes || length == 0 || length > TTimedMidiEvent::kMaxBytes) return;
  TTimedMidiEvent event;
  event.timeNs = timeNs;
  event.length = static_cast<std::uint8_t>(length);
  std::memcpy(event.bytes, bytes, length);
  // While a stream runs, no lock: the timer thread never waits behind the window's thread. The
  // count of pushes under way lets the stream's end wait for the last of them.
  sending_.fetch_add(1);
  if (streaming_.load()) {
    if (!queue_.Push(event)) dropped_.fetch_add(1, std::memory_order_relaxed);
    AudioWake().Poke();  // a resting stream plays again
    sending_.fetch_sub(1);
    return;
  }
  sending_.fetch_sub(1);
  std::lock_guard lock(sendMutex_);
  if (streaming_.load()) {
    if (!queue_.Push(event)) dropped_.fetch_add(1, std::memory_order_relaxed);
    AudioWake().Poke();
  } else if (!ready_.load(std::memory_order_acquire)) {
    pending_.push_back(event);
  } else {
    Apply(bytes, length);
  }
}

void TEmbeddedSynth::BeginStream() {
  std::lock_guard lock(sendMutex_);
  // What was applied without a stream may sound: the first renders find out.
  idle_ = false;
  quietFrames_ = 0;
  streaming_.store(true);
}

void TEmbeddedSynth::EndStream() {
  // The stream has stopped: what it did not render yet is applied now (or kept for the load's
  // end), so no note-off is lost.
  std::lock_guard lock(sendMutex_);
  streaming_.store(false);
  while (sending_.load() != 0) std::this_thread::yield();  // a push that saw the stream running
  const bool ready = ready_.load(std::memory_order_acquire);
  for (const TTimedMidiEvent& event : held_) {  // taken from the queue before the rest of it
    if (ready)
      Apply(event.bytes, event.length);
    else
      pending_.push_back(event);
  }
  held_.clear();
  liveHeld_ = 0;
  while (const TTimedMidiEvent* event = queue_.Front()) {
    if (ready)
      Apply(event->bytes, event->length);
    else
      pending_.push_back(*event);
    queue_.Pop();
  }
}

void TEmbeddedSynth::Render(float* left, float* right, int frames, std::int64_t windowStartNs,
                            double nsPerFrame) {
  const bool ready = ready_.load(std::memory_order_acquire);
  if (!ready || !synth_) {
    // Still loading: silence, and what was sent waits in the queue for the load's end. A
    // synthesiser that never started sounds nothing, ever.
    if (ready) {
      held_.clear();
      liveHeld_ = 0;
      while (queue_.Front()) queue_.Pop();
    }
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    return;
  }
  TakeQueued();
  const bool liveApplied = ApplyLiveAhead();
  if (idle_) {
    // Nothing sounds and nothing is due in this window: silence without running the synthesiser.
    if (!liveApplied &&
        (held_.empty() || FrameOffset(held_.front().timeNs, windowStartNs, nsPerFrame) >= frames)) {
      std::fill(left, left + frames, 0.0f);
      std::fill(right, right + frames, 0.0f);
      return;
    }
    idle_ = false;
  }
  int pos = 0;
  std::size_t done = 0;
  for (; done < held_.size(); ++done) {
    const TTimedMidiEvent& event = held_[done];
    const long long offset = FrameOffset(event.timeNs, windowStartNs, nsPerFrame);
    if (offset >= frames) break;
    const int at = static_cast<int>(std::clamp<long long>(offset, pos, frames));
    if (at > pos) {
      fluid_->writeFloat(synth_, at - pos, left, pos, 1, right, pos, 1);
      pos = at;
    }
    Apply(event.bytes, event.length);
    if (event.timeNs == kStampNow) --liveHeld_;
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(done));
  if (pos < frames) fluid_->writeFloat(synth_, frames - pos, left, pos, 1, right, pos, 1);
  const int voices = fluid_->activeVoices(synth_);
  activeVoices_.store(voices, std::memory_order_relaxed);
  // The reverb and chorus ring on after the last voice: idle only once they have died away.
  quietFrames_ = voices > 0 ? 0 : quietFrames_ + frames;
  if (quietFrames_ >= idleAfterFrames_) idle_ = true;
  if (voices > peakVoices_.load(std::memory_order_relaxed))
    peakVoices_.store(voices, std::memory_order_relaxed);
}

void TEmbeddedSynth::TakeQueued() {
  // Within the capacity reserved: the audio thread never allocates. What does not fit waits in
  // the queue, behind what is held.
  while (held_.size() < held_.capacity()) {
    const TTimedMidiEvent* event = queue_.Front();
    if (!event) break;
    held_.push_back(*event);
    if (event->timeNs == kStampNow) ++liveHeld_;
    queue_.Pop();
  }
}

namespace {

// The channels a message speaks to, one bit each; a system message speaks to all of them.
std::uint32_t ChannelsOf(const TTimedMidiEvent& event) {
  const std::uint8_t status = event.bytes[0];
  return status >= 0x80 && status < 0xF0 ? 1u << (status & 0x0F) : 0xFFFFu;
}

}  // namespace

bool TEmbeddedSynth::ApplyLiveAhead() {
  // A live event sounds at the block's head, before the song's events still to come, unless an
  // earlier one of its own channel waits: then it keeps its place behind it.
  if (liveHeld_ == 0) return false;  // the song alone (an export): nothing to look for
  std::uint32_t waiting = 0;
  bool applied = false;
  auto kept = held_.begin();
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    const std::uint32_t channels = ChannelsOf(*it);
    if (it->timeNs == kStampNow && (waiting & channels) == 0) {
      Apply(it->bytes, it->length);
      --liveHeld_;
      applied = true;
      continue;
    }
    waiting |= channels;
    if (kept != it) *kept = *it;
    ++kept;
  }
  held_.erase(kept, held_.end());
  return applied;
}

void TEmbeddedSynth::Apply(const std::uint8_t* b, std::size_t length) {
  if (!synth_) return;
  if (b[0] == 0xF0) {
    if (length > 2 && b[length - 1] == 0xF7)
      fluid_->sysex(synth_, reinterpret_cast<const char*>(b + 1), static_cast<int>(length - 2), nullptr,
                        nullptr, nullptr, 0);
    return;
  }
  if (b[0] == 0xFF) {
    fluid_->systemReset(synth_);
    return;
  }
  const int chan = b[0] & 0x0F;
  const int d1 = length > 1 ? b[1] & 0x7F : 0;
  const int d2 = length > 2 ? b[2] & 0x7F : 0;
  switch (b[0] & 0xF0) {
    case 0x80:
      fluid_->noteOff(synth_, chan, d1);
      break;
    case 0x90:
      if (d2 == 0)
        fluid_->noteOff(synth_, chan, d1);
      else
        fluid_->noteOn(synth_, chan, d1, d2);
      break;
    case 0xA0:
      fluid_->keyPressure(synth_, chan, d1, d2);
      break;
    case 0xB0:
      fluid_->cc(synth_, chan, d1, d2);
      break;
    case 0xC0:
      fluid_->programChange(synth_, chan, d1);
      break;
    case 0xD0:
      fluid_->channelPressure(synth_, chan, d1);
      break;
    case 0xE0:
      fluid_->pitchBend(synth_, chan, d1 | (d2 << 7));
      break;
    default:
      break;
  }
}

namespace {
std::atomic<bool> deferLoad{false};
}

void DeferEmbeddedSynthLoad() { deferLoad.store(true); }

TEmbeddedSynth& EmbeddedSynth() {
  // Notes played before it has loaded sound once it has.
  static TEmbeddedSynth synth(DefaultSoundFontPath(), deferLoad.load() ? TEmbeddedSynth::TLoad::OnRequest
                                                                       : TEmbeddedSynth::TLoad::InBackground);
  return synth;
}

}  // namespace qv

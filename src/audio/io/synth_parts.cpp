/*
 * Divides the song's notes among up to four synthesisers and renders them in chunks, ahead of the
 * graph, with threads that claim one part's chunk at a time. Send routes a chunk's events by the
 * plan, Kick then publishes the chunk, RunOne fills its buffers on a worker or inside Await, and
 * Render sums the parts and frees the slot. Slots form a ring indexed by chunk modulo kSlots,
 * guarded by kicked_, released_ and next_. Sleepers wait on the counters kicks_ and done_, which
 * are raised only after the state they announce has been stored.
 */
#include "audio/io/synth_parts.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace qv {

TSynthPlan PlanSynthParts(const std::array<std::array<double, 128>, 16>& load, int wholeChannel) {
  // The units shared out: a key of a channel, or the whole channel.
  struct TUnit {
    int Channel, Key;  // Key -1: every key
    double Load;
  };
  std::vector<TUnit> units;
  for (int channel = 0; channel < 16; ++channel) {
    const double whole = std::accumulate(load[channel].begin(), load[channel].end(), 0.0);
    if (channel == wholeChannel) {
      if (whole > 0) units.push_back({channel, -1, whole});
      continue;
    }
    for (int key = 0; key < 128; ++key)
      if (load[channel][key] > 0) units.push_back({channel, key, load[channel][key]});
  }
  // Stable, so that equal loads keep their channel and key order and the same song gives the same
  // plan wherever it is built.
  std::stable_sort(units.begin(), units.end(), [](const TUnit& a, const TUnit& b) { return a.Load > b.Load; });
  TSynthPlan plan;
  plan.Parts = std::clamp(static_cast<int>(units.size()), 1, TSynthPlan::kMostParts);
  std::array<double, TSynthPlan::kMostParts> total{};
  std::array<bool, 16> placed{};
  for (const TUnit& unit : units) {
    // Loads 9, 7, 5, 4, 3 on four parts: the first four take a part each, then 3 joins the 4 in
    // part 3. A tie goes to the lowest part.
    const auto lightest = std::min_element(total.begin(), total.begin() + plan.Parts);
    *lightest += unit.Load;
    const auto part = static_cast<std::uint8_t>(lightest - total.begin());
    std::array<std::uint8_t, 128>& keys = plan.PartOfKey[unit.Channel];
    // The first unit of a channel fills all 128 keys; later ones overwrite only their own key, or
    // they would move keys already placed.
    if (unit.Key < 0)
      keys.fill(part);
    else if (!placed[unit.Channel])
      keys.fill(part);  // the keys it never plays go with its heaviest
    if (unit.Key >= 0) keys[unit.Key] = part;
    placed[unit.Channel] = true;
    plan.PartsOfChannel[unit.Channel] |= static_cast<std::uint16_t>(1u << part);
  }
  return plan;
}

TSynthParts::TSynthParts(std::vector<TEmbeddedSynth*> parts, const TSynthPlan& plan, const TAudioEngine& graph,
                         unsigned blockFrames, int threads, const std::atomic<bool>* cancel, TPartHook hook)
    : parts_(std::move(parts)),
      plan_(plan),
      graph_(graph),
      blockFrames_(blockFrames),
      chunkFrames_(static_cast<std::int64_t>(blockFrames) * kChunkBlocks),
      cancel_(cancel),
      hook_(std::move(hook)),
      nsPerFrame_(graph.OfflineNsPerFrame()),
      windows_(kSlots * kChunkBlocks),
      left_(kSlots * parts_.size(), std::vector<float>(static_cast<std::size_t>(chunkFrames_))),
      right_(kSlots * parts_.size(), std::vector<float>(static_cast<std::size_t>(chunkFrames_))),
      next_(parts_.size()),
      busy_(parts_.size()) {
  // More threads than parts would find nothing to render.
  const int workers = std::min(threads, static_cast<int>(parts_.size())) - 1;
  // The caller renders too: 8 threads for 4 parts start 3 workers, and 1 thread starts none,
  // leaving all rendering to Await.
  for (int w = 0; w < workers; ++w) {
    try {
      workers_.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
      break;  // the threads there are render it all: the same samples, later
    }
  }
}

TSynthParts::~TSynthParts() {
  // Set before the counter is raised: a worker either sees quit_ or finds kicks_ changed, and does
  // not sleep through the join.
  quit_.store(true);
  kicks_.fetch_add(1, std::memory_order_release);
  kicks_.notify_all();
  for (std::thread& w : workers_) w.join();
}

void TSynthParts::Send(const std::uint8_t* bytes, std::size_t length, std::int64_t timeNs) {
  if (!bytes || length == 0) return;
  const int channel = bytes[0] & 0x0F;
  const int status = bytes[0] & 0xF0;
  if (bytes[0] < 0xF0 && status <= 0xA0 && length > 1) {  // note off, note on, key pressure
    parts_[plan_.PartOfKey[channel][bytes[1] & 0x7F]]->Send(bytes, length, timeNs);
    return;
  }
  const unsigned holding = bytes[0] < 0xF0 ? plan_.PartsOfChannel[channel] : ~0u;
  if (holding == 0) {
    parts_[0]->Send(bytes, length, timeNs);  // a channel without notes
    return;
  }
  for (std::size_t p = 0; p < parts_.size(); ++p)
    if (holding & (1u << p)) parts_[p]->Send(bytes, length, timeNs);
}

void TSynthParts::Kick(std::int64_t chunk) {
  // The slot is free: the chunk kSlots before it has been played.
  std::int64_t* windows = windows_.data() + static_cast<std::size_t>(chunk % kSlots) * kChunkBlocks;
  // In blocks of 512 frames a chunk has 16384, so block 3 of chunk 2 starts at frame 34304. The
  // windows must be complete before kicked_ lets a render read them.
  for (unsigned b = 0; b < kChunkBlocks; ++b)
    windows[b] = graph_.OfflineWindowNs(static_cast<std::uint64_t>(chunk * chunkFrames_ + b * blockFrames_));
  kicked_.store(chunk, std::memory_order_release);
  if (workers_.empty()) return;
  kicks_.fetch_add(1, std::memory_order_release);
  kicks_.notify_all();
}

bool TSynthParts::Await(std::int64_t chunk) {
  while (kicked_.load(std::memory_order_relaxed) < chunk) Kick(kicked_.load(std::memory_order_relaxed) + 1);
  const auto stopped = [this] { return Failed() || (cancel_ && cancel_->load(std::memory_order_relaxed)); };
  for (;;) {
    // Read before the checks: a part that ends between them and the wait changes done_, so the
    // wait returns at once instead of missing the last wake.
    const std::uint32_t seen = done_.load(std::memory_order_acquire);
    if (stopped()) return false;
    const bool rendered = std::all_of(next_.begin(), next_.end(), [chunk](const std::atomic<std::int64_t>& n) {
      return n.load(std::memory_order_acquire) > chunk;
    });
    if (rendered) break;
    // What no worker has taken yet, this thread renders; otherwise each part's end wakes it. A
    // failure or a Cancel stops the renders: none may be under way to wake it.
    if (RunOne(chunk)) continue;
    if (stopped()) return false;
    done_.wait(seen, std::memory_order_acquire);
  }
  ready_ = chunk;
  return true;
}

void TSynthParts::WorkerLoop() {
  for (;;) {
    const std::uint32_t seen = kicks_.load(std::memory_order_acquire);
    if (quit_.load()) return;
    if (!RunOne(std::numeric_limits<std::int64_t>::max())) kicks_.wait(seen, std::memory_order_acquire);
  }
}

bool TSynthParts::RunOne(std::int64_t upTo) {
  // A Cancel, a failure or the end leave the other chunks unrendered: nobody waits for them.
  if (quit_.load() || Failed() || (cancel_ && cancel_->load(std::memory_order_relaxed))) return false;
  // With released_ at 2, chunks 2 to 5 own the four slots; chunk 6 would overwrite slot 2, which
  // the graph may still be reading.
  const std::int64_t last = std::min({upTo, kicked_.load(std::memory_order_acquire),
                                      released_.load(std::memory_order_acquire) + kSlots - 1});
  for (;;) {
    int part = -1;
    std::int64_t chunk = last + 1;
    for (std::size_t p = 0; p < parts_.size(); ++p) {
      const std::int64_t next = next_[p].load(std::memory_order_acquire);
      if (next < chunk && !busy_[p].load(std::memory_order_relaxed)) {
        part = static_cast<int>(p);
        chunk = next;
      }
    }
    if (part < 0) return false;
    const auto p = static_cast<std::size_t>(part);
    if (busy_[p].exchange(true, std::memory_order_acq_rel)) continue;  // another thread took it
    // Between the scan and the claim another thread may have rendered this chunk and let go; a
    // second render would advance the synthesiser twice.
    if (next_[p].load(std::memory_order_acquire) != chunk) {  // rendered meanwhile
      busy_[p].store(false, std::memory_order_release);
      continue;
    }
    RenderPart(part, chunk);
    // Raised before busy_ is cleared, or another thread could claim the part with the old count
    // and render the chunk again.
    next_[p].store(chunk + 1, std::memory_order_release);
    busy_[p].store(false, std::memory_order_release);
    done_.fetch_add(1, std::memory_order_acq_rel);
    done_.notify_all();
    return true;
  }
}

std::size_t TSynthParts::Slot(std::int64_t chunk, std::size_t part) const {
  return static_cast<std::size_t>(chunk % kSlots) * parts_.size() + part;
}

void TSynthParts::RenderPart(int part, std::int64_t chunk) {
  // An exception leaving a worker's thread would end the process. RunOne still raises next_ and
  // done_ after a failure, so a waiting Await wakes and sees failed_.
  try {
    if (hook_) hook_(part);
    float* left = left_[Slot(chunk, static_cast<std::size_t>(part))].data();
    float* right = right_[Slot(chunk, static_cast<std::size_t>(part))].data();
    const std::int64_t* windows = windows_.data() + static_cast<std::size_t>(chunk % kSlots) * kChunkBlocks;
    for (unsigned b = 0; b < kChunkBlocks; ++b)
      parts_[static_cast<std::size_t>(part)]->Render(left + b * blockFrames_, right + b * blockFrames_,
                                                     static_cast<int>(blockFrames_), windows[b], nsPerFrame_);
  } catch (...) {
    failed_.store(true);  // the export ends: its file would lack this part
  }
}

void TSynthParts::Render(float* left, float* right, int frames, std::int64_t, double) {
  for (int done = 0; done < frames;) {
    const std::int64_t chunk = consumed_ / chunkFrames_;
    const auto at = static_cast<std::size_t>(consumed_ % chunkFrames_);
    if (ready_ != chunk && !Await(chunk)) {
      // Cancelled or failed: the rest of the request is silence, and consumed_ still advances as
      // though it had been played.
      std::fill(left + done, left + frames, 0.0f);
      std::fill(right + done, right + frames, 0.0f);
      consumed_ += frames - done;
      return;
    }
    // Cut at the chunk's end: with 16128 of 16384 frames consumed, a request for 512 takes 256
    // from this chunk and 256 from the next.
    const int n = static_cast<int>(std::min<std::int64_t>(frames - done, chunkFrames_ - static_cast<std::int64_t>(at)));
    // Always the same order: part 0, then each next one added.
    std::copy_n(left_[Slot(chunk, 0)].data() + at, n, left + done);
    std::copy_n(right_[Slot(chunk, 0)].data() + at, n, right + done);
    for (std::size_t p = 1; p < parts_.size(); ++p) {
      const float* l = left_[Slot(chunk, p)].data() + at;
      const float* r = right_[Slot(chunk, p)].data() + at;
      for (int i = 0; i < n; ++i) {
        left[done + i] += l[i];
        right[done + i] += r[i];
      }
    }
    done += n;
    consumed_ += n;
    if (consumed_ % chunkFrames_ == 0) {
      // The chunk has been played: its slot may take a chunk ahead.
      released_.store(chunk + 1, std::memory_order_release);
      // A worker may be asleep with chunks already kicked, held back only by released_; without
      // this it would sleep on until the next Kick.
      if (!workers_.empty()) {
        kicks_.fetch_add(1, std::memory_order_release);
        kicks_.notify_all();
      }
    }
  }
}

}  // namespace qv

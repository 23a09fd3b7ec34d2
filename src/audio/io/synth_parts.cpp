#include "audio/io/synth_parts.h"

#include <algorithm>
#include <numeric>

namespace qv {

TSynthPlan PlanSynthParts(const std::array<double, 16>& load) {
  std::array<int, 16> order;
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&load](int a, int b) { return load[a] > load[b]; });
  const auto sounding = std::count_if(load.begin(), load.end(), [](double l) { return l > 0; });
  TSynthPlan plan;
  plan.Parts = std::clamp(static_cast<int>(sounding), 1, TSynthPlan::kMostParts);
  std::array<double, TSynthPlan::kMostParts> total{};
  for (const int channel : order) {
    if (load[channel] <= 0) break;
    const auto lightest = std::min_element(total.begin(), total.begin() + plan.Parts);
    *lightest += load[channel];
    plan.PartOf[channel] = static_cast<std::uint8_t>(lightest - total.begin());
  }
  return plan;
}

namespace {

constexpr std::uint64_t kTaskBits = 16;
constexpr std::uint64_t kTaskMask = (std::uint64_t{1} << kTaskBits) - 1;

}  // namespace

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
      windows_(kChunkBlocks),
      left_(2 * parts_.size(), std::vector<float>(static_cast<std::size_t>(chunkFrames_))),
      right_(2 * parts_.size(), std::vector<float>(static_cast<std::size_t>(chunkFrames_))) {
  // More threads than parts would find nothing to render.
  const int workers = std::min(threads, static_cast<int>(parts_.size())) - 1;
  for (int w = 0; w < workers; ++w) {
    try {
      workers_.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
      break;  // the threads there are render it all: the same samples, later
    }
  }
}

TSynthParts::~TSynthParts() {
  quit_.store(true);
  kicks_.fetch_add(1, std::memory_order_release);
  kicks_.notify_all();
  for (std::thread& w : workers_) w.join();
}

void TSynthParts::Send(const std::uint8_t* bytes, std::size_t length, std::int64_t timeNs) {
  if (!bytes || length == 0) return;
  if (bytes[0] < 0xF0) {
    parts_[plan_.PartOf[bytes[0] & 0x0F]]->Send(bytes, length, timeNs);
    return;
  }
  for (TEmbeddedSynth* part : parts_) part->Send(bytes, length, timeNs);
}

void TSynthParts::Kick(std::int64_t chunk) {
  for (unsigned b = 0; b < kChunkBlocks; ++b)
    windows_[b] = graph_.OfflineWindowNs(static_cast<std::uint64_t>(chunk * chunkFrames_ + b * blockFrames_));
  done_.store(0, std::memory_order_relaxed);
  round_.store(static_cast<std::uint64_t>(chunk + 1) << kTaskBits, std::memory_order_release);
  kicked_ = chunk;
  if (workers_.empty()) return;
  kicks_.fetch_add(1, std::memory_order_release);
  kicks_.notify_all();
}

bool TSynthParts::Await(std::int64_t chunk) {
  if (kicked_ != chunk) Kick(chunk);
  RunTasks();
  const int parts = static_cast<int>(parts_.size());
  for (int done = done_.load(std::memory_order_acquire); done < parts; done = done_.load(std::memory_order_acquire)) {
    if (cancel_ && cancel_->load(std::memory_order_relaxed)) return false;
    done_.wait(done, std::memory_order_acquire);  // each part's end wakes it
  }
  ready_ = chunk;
  return !Failed();
}

void TSynthParts::WorkerLoop() {
  std::uint32_t seen = 0;
  for (;;) {
    kicks_.wait(seen, std::memory_order_acquire);
    seen = kicks_.load(std::memory_order_acquire);
    if (quit_.load()) return;
    RunTasks();
  }
}

void TSynthParts::RunTasks() {
  const auto parts = static_cast<std::uint64_t>(parts_.size());
  for (;;) {
    const std::uint64_t taken = round_.fetch_add(1, std::memory_order_acq_rel);
    const std::uint64_t task = taken & kTaskMask;
    if ((taken >> kTaskBits) == 0 || task >= parts) return;  // no round, or all of it taken
    RenderPart(static_cast<int>(task), static_cast<std::int64_t>(taken >> kTaskBits) - 1);
    done_.fetch_add(1, std::memory_order_acq_rel);
    done_.notify_all();
  }
}

std::size_t TSynthParts::Slot(std::int64_t chunk, std::size_t part) const {
  return static_cast<std::size_t>(chunk % 2) * parts_.size() + part;
}

void TSynthParts::RenderPart(int part, std::int64_t chunk) {
  try {
    if (hook_) hook_(part);
    float* left = left_[Slot(chunk, static_cast<std::size_t>(part))].data();
    float* right = right_[Slot(chunk, static_cast<std::size_t>(part))].data();
    for (unsigned b = 0; b < kChunkBlocks; ++b)
      parts_[static_cast<std::size_t>(part)]->Render(left + b * blockFrames_, right + b * blockFrames_,
                                                     static_cast<int>(blockFrames_), windows_[b], nsPerFrame_);
  } catch (...) {
    failed_.store(true);  // the export ends: its file would lack this part
  }
}

void TSynthParts::Render(float* left, float* right, int frames, std::int64_t, double) {
  for (int done = 0; done < frames;) {
    const std::int64_t chunk = consumed_ / chunkFrames_;
    const auto at = static_cast<std::size_t>(consumed_ % chunkFrames_);
    if (ready_ != chunk && !Await(chunk)) {
      std::fill(left + done, left + frames, 0.0f);
      std::fill(right + done, right + frames, 0.0f);
      consumed_ += frames - done;
      return;
    }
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
  }
}

}  // namespace qv

#pragma once
// The export's synthesiser on several cores: one synthesiser for each part (a share of the
// song's notes, by channel and key), each rendering the same blocks on whichever thread is
// free, their outputs summed in the parts' order. The parts depend on the song alone, never on the threads, so one thread
// and many do the same arithmetic and write the same samples.
//
// The parts render a chunk of blocks at a time, up to a few chunks ahead of the graph, each part
// on its own: while the export's thread runs the graph on one chunk, the workers render the next
// ones, the chunks of each part in order. Each part has its own reverb and chorus: the library's
// are linear, so the sum is one synthesiser's within rounding. One unit for all would save their
// cost, but the library's effects take their sends only from its own voices.
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "audio/io/audio_engine.h"
#include "audio/io/embedded_synth.h"

namespace qv {

// Threads: any; no state
// Which part renders each note: a channel's keys may lie in several parts, each of which is then
// given the channel's other messages; a channel whose keys must stay together (the drums, whose
// sounds cut each other off) lies in one.
struct TSynthPlan {
  static constexpr int kMostParts = 4;  // each part costs a reverb and a chorus of its own
  int Parts = 1;
  std::array<std::array<std::uint8_t, 128>, 16> PartOfKey{};  // [channel 0..15][key]
  std::array<std::uint16_t, 16> PartsOfChannel{};             // the parts that hold any of its keys
};
// load: each key's seconds of notes on each channel. The heaviest key (or the whole channel
// wholeChannel) first, each into the part that has the least so far.
TSynthPlan PlanSynthParts(const std::array<std::array<double, 128>, 16>& load, int wholeChannel);

// Threads: export (all but the workers' loop), synthesiser parts (their renders)
class TSynthParts final : public IOfflineSynth {
 public:
  static constexpr unsigned kChunkBlocks = 32;
  // Chunks a part may render ahead of the graph: a part that is slow on one chunk catches up on
  // the next ones while the others go on, instead of every part waiting for the slowest at each.
  static constexpr int kSlots = 4;
  // Tests: called on the thread that renders a part, before each of its chunks; a throw is that
  // thread's failure.
  using TPartHook = std::function<void(int part)>;

  // parts: loaded, one for each of plan.Parts; graph: the offline engine whose windows they
  // render (after its PrepareOffline); threads: how many render, the caller's own among them.
  TSynthParts(std::vector<TEmbeddedSynth*> parts, const TSynthPlan& plan, const TAudioEngine& graph,
              unsigned blockFrames, int threads, const std::atomic<bool>* cancel, TPartHook hook = {});
  ~TSynthParts() override;  // the workers end after the chunk each renders
  TSynthParts(const TSynthParts&) = delete;
  TSynthParts& operator=(const TSynthParts&) = delete;

  // A note's message to the part of its key, a channel's other messages to every part that holds
  // the channel, a system message to every part. Only for the chunk after the last kicked one.
  void Send(const std::uint8_t* bytes, std::size_t length, std::int64_t timeNs);
  // Every event before the end of chunk has been sent: the parts may render it. Chunks are
  // kicked in order, at most ChunksAhead() beyond the one the graph plays.
  void Kick(std::int64_t chunk);
  int ChunksAhead() const { return kSlots - 1; }
  // The chunk has rendered (the caller renders what no worker took); false when cancelled or a
  // part failed (Failed).
  bool Await(std::int64_t chunk);
  bool Failed() const { return failed_.load(); }
  std::int64_t ChunkFrames() const { return chunkFrames_; }
  int Threads() const { return static_cast<int>(workers_.size()) + 1; }
  // The graph's block: the parts' sum of its frames, from the chunk that holds them (kicked and
  // awaited here when the caller did not).
  void Render(float* left, float* right, int frames, std::int64_t windowStartNs, double nsPerFrame) override;

 private:
  void WorkerLoop();
  // Renders the next chunk of the part furthest behind that may render one (up to chunk upTo);
  // false when none may.
  bool RunOne(std::int64_t upTo);
  void RenderPart(int part, std::int64_t chunk);
  // A chunk's buffers and windows: the graph plays one while the next ones render.
  std::size_t Slot(std::int64_t chunk, std::size_t part) const;

  std::vector<TEmbeddedSynth*> parts_;
  TSynthPlan plan_;
  const TAudioEngine& graph_;
  const unsigned blockFrames_;
  const std::int64_t chunkFrames_;
  const std::atomic<bool>* cancel_;
  TPartHook hook_;
  double nsPerFrame_ = 0;
  // Written by the export's thread before the chunk is kicked, read by its renders.
  std::vector<std::int64_t> windows_;  // [slot * kChunkBlocks + block]: the blocks' window starts
  std::vector<std::vector<float>> left_, right_;  // [Slot]: a chunk's frames of a part
  std::vector<std::atomic<std::int64_t>> next_;  // [part]: the chunks it has rendered
  std::vector<std::atomic<bool>> busy_;          // [part]: a thread renders it
  std::atomic<std::int64_t> kicked_{-1};         // the last chunk whose events are all sent
  std::atomic<std::int64_t> released_{0};        // chunks the graph has played: their slots are free
  std::atomic<std::uint32_t> kicks_{0};          // wakes the workers: a chunk kicked or released
  std::atomic<std::uint32_t> done_{0};           // wakes the export's thread: a part's chunk rendered
  std::atomic<bool> quit_{false};
  std::atomic<bool> failed_{false};
  std::int64_t ready_ = -1;    // export's thread
  std::int64_t consumed_ = 0;  // frames Render has given
  std::vector<std::thread> workers_;
};

}  // namespace qv

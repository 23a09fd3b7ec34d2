#pragma once
// The recorder: a capture stream of its own feeds a lock-free ring; a writer thread applies the
// record level, measures the input meter, converts the rate and writes the file. The capture
// device and the file are behind small interfaces so tests can stand in for either.
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio/io/sample_ring.h"
#include "record/record_commands.h"

namespace qv {

// Threads: recorder device (Open, Start, Stop), any (Ended, EndedAt, TakeMove, Abandon); the
// frames come on the capture stream's audio callback
// The device side. Delivers interleaved stereo float frames from its own thread.
class ICaptureSource {
 public:
  using TSink = std::function<void(const float* frames, unsigned count)>;
  virtual ~ICaptureSource() = default;
  // Opens the device of that name ("" = the default input) at a rate it offers, as near the
  // wanted one as CaptureRate chooses. What went wrong, none on success.
  virtual TRecordError Open(const std::string& device, unsigned wantedRate, unsigned bufferFrames,
                            TSink sink) = 0;
  virtual unsigned Rate() const = 0;  // the rate it captures at, once open
  virtual TRecordError Start() = 0;   // what went wrong, none once it runs
  virtual void Stop() = 0;            // no more frames once it returns
  // Any thread: the device or the sound server ended the capture (no more frames will come).
  virtual bool Ended() const { return false; }
  // Any thread: when it ended (steady clock, ns); 0 while it runs or where it is not known.
  virtual std::int64_t EndedAt() const { return 0; }
  // Any thread: true once after each time the server moved the capture to another input (its
  // own went away, or someone moved it), with the name of the input it hears now.
  virtual bool TakeMove(std::string& /*device*/) { return false; }
  // Any thread: an Open, Start or Stop under way gives up waiting for the server (the take ends).
  virtual void Abandon() {}
};

// Threads: recorder writer (the GUI thread creates and finishes it while no take runs)
// The file side.
class IRecordFile {
 public:
  virtual ~IRecordFile() = default;
  // ext ".wav" (PCM of bits, 8 unsigned) or ".ogg" (Vorbis, variable bit rate); stereo.
  // The reason when the file cannot be created, empty on success.
  virtual std::string Create(const std::string& path, const std::string& ext, unsigned rate, int bits) = 0;
  // The reason when the frames could not all be written, empty on success.
  virtual std::string Write(const float* frames, std::size_t count) = 0;
  virtual void Close() = 0;  // finishes the file
  // A descriptor of the created file that stays open after Close, so that what was recorded can
  // still be read when the file's path is gone; -1 when there is none.
  virtual int KeptDescriptor() const { return -1; }
};

std::unique_ptr<ICaptureSource> MakeDeviceCapture();
std::unique_ptr<IRecordFile> MakeSndRecordFile();

struct TRecordSettings {
  std::string File;
  std::string Ext = ".wav";
  unsigned SampleRate = 44100;  // of the file
  int Bits = 16;
  unsigned BufferFrames = 1024;
  std::string Device;  // capture device name
  // Where a take whose folder was removed while recording is saved instead; empty or missing:
  // the take's own folder, made again.
  std::string RescueFolder;
};

// Threads: GUI (the take's commands), recorder device and recorder writer (its own threads),
// any (SetLevel, the meters, HeldDelivering, FramesDelivered)
class TRecorder {
 public:
  using TCaptureFactory = std::function<std::unique_ptr<ICaptureSource>()>;
  using TFileFactory = std::function<std::unique_ptr<IRecordFile>()>;
  static constexpr std::size_t kDefaultRing = std::size_t{1} << 21;  // samples: seconds at any rate

  TRecorder(TCaptureFactory capture = MakeDeviceCapture, TFileFactory file = MakeSndRecordFile,
            std::size_t ringSamples = kDefaultRing);
  ~TRecorder();
  TRecorder(const TRecorder&) = delete;
  TRecorder& operator=(const TRecorder&) = delete;

  void SetFactories(TCaptureFactory capture, TFileFactory file);

  // Creates the file; the capture device opens on the recorder's device thread, which alone
  // waits for the sound server, and the writer waits for frames. CannotCreate when the file
  // cannot be made (nothing is left behind then), none otherwise; a device that cannot be
  // opened or started is told by StartError.
  TRecordError Prepare(const TRecordSettings& settings);
  // The capture runs (again, after Suspend), started on the device thread. None: a failure
  // comes from StartError.
  TRecordError Start();
  // GUI thread: once, a capture that could not be opened or started (the take is to be
  // discarded then); none while none.
  TRecordError StartError();
  // The writing stops, the file stays open: frames captured meanwhile are not recorded.
  void Suspend();
  // GUI thread: a take held while the sound is away gets a new capture of its input in place of
  // one the server ended, opened and started on the device thread while the take stays held
  // (nothing to do while the capture runs). ReopenDone tells how it went.
  void BeginReopen();
  // GUI thread: true once the last reopen begun has ended; error: why the take cannot go on
  // (the old capture stays), none when it can.
  bool ReopenDone(TRecordError& error);
  // Any thread: the held take's new capture delivers frames, so the song may go on with it.
  bool HeldDelivering() const { return heldDelivering_.load(std::memory_order_acquire); }
  // The held take goes on in its file from the moment the song went on (steady clock, ns): with
  // the frame its input delivered then (what went wrong, none: nothing).
  TRecordError Resume(std::int64_t songGoesOnNs);
  bool FileOpen() const { return open_; }
  const std::string& File() const { return settings_.File; }
  unsigned CaptureRateInUse() const { return captureRate_.load(); }

  // Capture off; the writer writes what is left and finishes the file. A take whose path no
  // longer holds it (its folder removed, the file deleted, another file renamed over it) is
  // saved from the held descriptor under a new name, never over a file; Finish's message says where.
  void BeginFinish();
  bool Finished() const { return done_.load(std::memory_order_acquire); }
  TRecordEnd Finish();  // waits for the writer (after BeginFinish, or starts it)
  // The program's end: the file is finished with what the server delivered, within about bound
  // even when the capture's stop waits for a server that does not answer. False then: its device
  // thread still waits, and Finish (or the recorder's end) would wait with it.
  bool FinishFileWithin(std::chrono::milliseconds bound);
  void Discard();       // finishes and deletes the file
  // The file leaves its path at once and the threads are told to end; Discard waits for them.
  void BeginDiscard();
  // A recorder for the next take, with this one's devices, files and level, while this one ends.
  std::shared_ptr<TRecorder> Successor() const;

  // Any thread.
  void SetLevel(double level) { level_.store(static_cast<float>(level), std::memory_order_relaxed); }
  double Level() const { return level_.load(std::memory_order_relaxed); }
  double Meter(int channel) const { return meter_[channel == 0 ? 0 : 1].load(std::memory_order_relaxed); }
  std::uint64_t LostFrames() const { return lost_.load(std::memory_order_relaxed); }
  bool WriteFailed() const { return failed_.load(std::memory_order_acquire); }
  std::uint64_t FramesWritten() const { return written_.load(std::memory_order_relaxed); }
  // Frames the capture delivered while recording (not while suspended), at the capture's rate.
  std::uint64_t FramesDelivered() const { return delivered_.load(std::memory_order_relaxed); }
  // GUI thread: the capture of the open file ended by itself (its device or the server went
  // away); Finish then says so. A stream the server moves to another device goes on.
  bool InputEnded() const;
  // The input the take records now, as the lists name it ("" = the default record device).
  const std::string& Input() const { return input_; }
  // GUI thread: true once after the server moved the open take's capture to another input: from
  // is the input it recorded before ("" = the default record device), to the one it records now.
  // The take goes on from it.
  bool TakeInputMove(std::string& from, std::string& to);

 private:
  void OnFrames(const float* frames, unsigned count);  // capture thread
  void WriterLoop();
  // The device thread: the capture's opening, start and stop run there in order.
  void Post(std::function<void()> job);
  void DeviceLoop();
  TRecordError ReopenCapture(const std::string& input);  // the reopen, on the device thread
  void EndDeviceThread();  // after the jobs posted so far
  void Reset();
  ETakePlace TakePlace() const;
  void RemoveTakeIfAtPath();
  TTakeRescue KeepTake(ETakePlace place);  // a take no longer at its path: saved where it can be
  // A copy of the take in folder under its name, or numbered beside a file of that name: true
  // with the copy's path in rescue, or false with why not.
  bool RescueTake(const std::filesystem::path& folder, TTakeRescue& rescue);

  TCaptureFactory captureFactory_;
  TFileFactory fileFactory_;
  std::size_t ringSamples_;
  std::unique_ptr<TSampleRing> ring_;
  std::unique_ptr<ICaptureSource> capture_;
  std::unique_ptr<IRecordFile> file_;
  std::thread writer_;
  TRecordSettings settings_;
  std::atomic<unsigned> captureRate_{0};
  std::thread device_;
  std::mutex jobsMutex_;
  std::condition_variable jobsCv_;
  std::deque<std::function<void()>> jobs_;  // under jobsMutex_
  bool jobsEnd_ = false;                    // under jobsMutex_
  TRecordError startError_;                 // under jobsMutex_
  std::atomic<bool> writerStarted_{false};
  std::string input_;  // the input the take records now, as the lists name it ("" = the default)
  bool open_ = false;
  bool finishing_ = false;
  TRecordError error_;  // the writer's; read after failed_ or the join
  TTakeRescue rescue_;  // the writer's; read after the join
  std::atomic<bool> stop_{false};
  bool stopForced_ = false;  // the end finished the file without the capture's stop
  std::atomic<bool> suspended_{false};
  // The moment the take goes on from (steady clock, ns): kHoldAll while it is held.
  static constexpr std::int64_t kHoldAll = INT64_MAX;
  std::atomic<std::int64_t> resumeAt_{kHoldAll};
  // A capture reopened while held: its frames counted from its start and the line of its clock
  // (frame n came no earlier than origin + n / rate), both the capture thread's; the first frame
  // the take goes on with is the one that came at resumeAt_.
  std::atomic<bool> counting_{false};
  std::atomic<bool> heldDelivering_{false};
  std::int64_t heldCount_ = 0;
  std::int64_t heldOrigin_ = kHoldAll;
  // What the server that ended the old capture had captured and not yet delivered (ns, from
  // its last delivery to its end): the take goes on that much before Resume, so that its place
  // against the song stays.
  std::int64_t heldLead_ = 0;
  std::atomic<std::int64_t> lastDelivery_{0};  // steady clock, ns
  // The capture in use and one being opened in its place: the device thread swaps them, the
  // GUI thread asks them (ended, moved, abandon) under the lock.
  mutable std::mutex captureMutex_;
  ICaptureSource* opening_ = nullptr;  // under captureMutex_
  int reopensAsked_ = 0;               // GUI thread
  int reopensAnswered_ = 0;            // under jobsMutex_
  TRecordError reopenError_;           // under jobsMutex_
  bool fileOnDisk_ = false;           // Prepare created the file at its path
  std::atomic<bool> keepTake_{true};  // cleared by Discard: a take moved away is not saved then
  std::atomic<bool> done_{false};
  std::atomic<bool> failed_{false};
  std::atomic<float> level_{0.8f};
  std::atomic<double> meter_[2]{};
  std::atomic<std::uint64_t> lost_{0};
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> delivered_{0};
};

}  // namespace qv

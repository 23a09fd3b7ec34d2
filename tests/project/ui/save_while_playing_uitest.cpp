// A save and an undo snapshot on a slow disk while the step timer plays: the ticks keep time,
// because the files are written outside the song lock that every tick takes.
#include <sys/syscall.h>
#include <unistd.h>

#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "../../sequencer/seq_fakes.h"
#include "project_window_fixture.h"
#include "sequencer/io/sequencer_clock.h"

using namespace qv;
using Clock = std::chrono::steady_clock;

namespace {

// The slow disk: every file the program writes is synced, and here each sync takes this long.
std::atomic<int> gSyncDelayMs{0};

}  // namespace

extern "C" int fsync(int fd) {
  if (const int ms = gSyncDelayMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

constexpr int kSyncMs = 800;
constexpr int kTickMs = 10;
constexpr auto kGenerousGap = std::chrono::milliseconds(kSyncMs / 2);

// Note-ons with the time each arrived.
class StampedOut : public qvtest::TRecorder {
 public:
  void SendNoteOn(TMIDIChannel c, int n, int v) override {
    qvtest::TRecorder::SendNoteOn(c, n, v);
    std::lock_guard lock(m_);
    times_.push_back(Clock::now());
  }
  std::vector<Clock::time_point> Times() {
    std::lock_guard lock(m_);
    return times_;
  }

 private:
  std::mutex m_;
  std::vector<Clock::time_point> times_;
};

}  // namespace

class SaveWhilePlayingTest : public QObject {
  Q_OBJECT

 private slots:
  void slowSaveAndSnapshotDoNotHoldUpTicks() {
    qvtest::ProjectWindow w;
    TFormMain& f = *w.form;
    for (int s = 1; s <= kSteps; ++s) qvtest::SetNote(f.Song, 1, 1, s, 60);
    f.Song.Note(1).Chords = false;
    qvtest::SetSlots(f.Song, {"1"});
    f.App.Files.sProjName = (w.dir / "slow.qvy").string();

    StampedOut out;
    TSequencerClock clock(f.Song, out.Outputs());
    clock.SetInterval(kTickMs);
    clock.Start();
    QTRY_VERIFY_WITH_TIMEOUT(out.Times().size() >= 5, 15000);

    gSyncDelayMs = kSyncMs;
    const auto begin = Clock::now();
    QVERIFY(f.Project().WriteProjFile());
    QVERIFY(f.Project().WriteSnapshot(false));
    const auto end = Clock::now();
    gSyncDelayMs = 0;
    QTRY_VERIFY_WITH_TIMEOUT(!out.Times().empty() && out.Times().back() > end, 15000);
    clock.Stop();

    QVERIFY(end - begin >= std::chrono::milliseconds(2 * kSyncMs));  // the slow disk was used
    const std::vector<Clock::time_point> times = out.Times();
    Clock::duration longest{};
    for (std::size_t i = 1; i < times.size(); ++i)
      if (times[i] > begin && times[i - 1] < end) longest = std::max(longest, times[i] - times[i - 1]);
    QVERIFY2(longest < kGenerousGap,
             qPrintable(QString("a tick waited %1 ms")
                            .arg(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count())));
  }
};

QTEST_MAIN(SaveWhilePlayingTest)
#include "save_while_playing_uitest.moc"

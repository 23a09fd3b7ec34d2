// Karaoke while a leader outside the program leads the song (a MIDI clock, the JACK transport):
// the leader's start, pause, continue and stop reach the highlighter through the hub as the
// user's Play, Pause and Stop do.
#include <unistd.h>

#include <QTest>
#include <cstdlib>

#include "app/ui/sync_host.h"
#include "lyrics/lyrics_file.h"
#include "lyrics_fixture.h"
#include "platform/steady_clock_ns.h"

using namespace qv;

namespace {

constexpr int kLong = 15000;  // ms

}  // namespace

class KaraokeLeaderTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // The JACK transport's client looks for a server of this test's own, which never comes.
    setenv("JACK_DEFAULT_SERVER", ("quintavel-none-" + std::to_string(getpid())).c_str(), 1);
  }

  void theHighlighterFollowsTheLeadersStartPauseAndStop() {
    const struct {
      const char* what;
      ESyncLeader leader;
    } leaders[] = {{"MIDI clock", ESyncLeader::MidiClock}, {"JACK transport", ESyncLeader::JackTransport}};
    for (const auto& l : leaders) {
      qvtest::LyricsFixture f;
      qvtest::WriteFile(f.TimingFile(),
                        "Audio lyrics data file\r\n1/2/8/882000/1/\r\nla li lo\r\n5\r\nla \r\n9\r\nli \r\n13\r\nlo\r\n");
      f.Lyrics().LoadTimingFor(f.player.name);
      QVERIFY2(f.form->App.Transport.PlayAKar, l.what);
      f.form->Sync().Apply(TSyncSettings{l.leader, "", false, false});
      TSyncHub& hub = f.form->Sync().Hub();
      QCOMPARE(hub.Settings().Leader, l.leader);

      // The leader's start from the top (a MIDI clock's with its first step's time).
      f.player.position = 0;
      hub.LeaderStart(0, l.leader == ESyncLeader::MidiClock ? SteadyNowNs() + 5'000'000 : 0);
      QVERIFY2(f.Lyrics().TimerAKar->isActive(), l.what);
      f.player.position = 6;
      QTRY_COMPARE_WITH_TIMEOUT(f.Selected(), QString("la "), kLong);
      // Its pause holds the highlight; its continue goes on from there.
      hub.LeaderStop(true);
      QVERIFY2(!f.Lyrics().TimerAKar->isActive(), l.what);
      QCOMPARE(f.Selected(), QString("la "));
      hub.LeaderStart(1, 0);
      QVERIFY2(f.Lyrics().TimerAKar->isActive(), l.what);
      f.player.position = 10;
      QTRY_COMPARE_WITH_TIMEOUT(f.Selected(), QString("li "), kLong);
      // Its stop clears it and starts the data again from its first pair.
      hub.LeaderStop(false);
      QVERIFY2(!f.Lyrics().TimerAKar->isActive(), l.what);
      QVERIFY2(f.Selected().isEmpty(), l.what);
      QCOMPARE(int(f.Lyrics().Karaoke.Shown()), 0);
      f.form->Sync().Apply(TSyncSettings{});
    }
  }
};

QTEST_MAIN(KaraokeLeaderTest)
#include "karaoke_leader_uitest.moc"

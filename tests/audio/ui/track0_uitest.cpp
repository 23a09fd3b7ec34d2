// Track 0 in the main window: opening and closing the audio file with its messages, the mixer
// and equaliser sliders acting on the graph, the players under the transport, and a project
// load that sets the equaliser heard afterwards.
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <limits>
#include <memory>

#include "../audio_fixtures.h"
#include "app/ui/form_main.h"
#include "audio/io/audio_engine.h"
#include "audio/level_meter.h"
#include "audio/mixer_rules.h"
#include "audio/track0_player.h"
#include "audio/audio_messages.h"
#include "midi/io/midi_log.h"
#include "scripted_dialogs.h"
#include "temp_dir.h"
#include "window_services.h"

using namespace qv;

namespace {

struct Fixture {
  qvtest::TempDir dir;
  qvtest::ScriptedDialogs dialogs;
  int kills = 0;
  TEmbeddedSynth synth{""};
  TAudioEngine graph{synth};
  std::unique_ptr<TFormMain> form;

  Fixture() {
    graph.PrepareOffline(256);
    TFormServices s = qvtest::WindowServices(dialogs, dir, kills);
    s.AudioGraph = &graph;
    form = std::make_unique<TFormMain>(std::move(s));
    // The test renders the graph itself: no device stream may render it beside the test.
    form->Devices.OpenAudioOutput = [](const std::string&) { return std::string(); };
    form->Devices.OpenAudioOutputLater = nullptr;
    form->Devices.OutputFlowing = nullptr;
    form->show();
    form->TimerMess->stop();  // no start-up stages: their settings dialog is modal
  }
  template <class W>
  W* Ctl(const char* name) const {
    return form->Ctl<W>(name);
  }
  TTrack0Chain& T0() { return graph.Track0(); }
  std::string Tone(const char* name, int frames, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
    const auto path = dir / name;
    qvtest::WriteSound(path, format, 44100, 2, qvtest::Sine(1000, 44100, frames, 2));
    return path.string();
  }
  void Open(const std::string& path) {
    dialogs.files.push_back(path);
    form->Track0().SpBtnOpenFile0Click(0);
  }
  std::string LastMessage() const { return dialogs.shown.empty() ? "" : dialogs.shown.back(); }
  double RenderLevel(double seconds) {
    const auto frames = static_cast<unsigned>(seconds * 44100);
    std::vector<float> out(2 * frames), left(frames);
    for (unsigned at = 0; at < frames; at += 256)
      graph.RenderOffline(out.data() + 2 * at, std::min(256u, frames - at));
    for (unsigned i = 0; i < frames; ++i) left[i] = out[2 * i];
    return qvtest::LevelDb(left.data() + frames / 2, frames - frames / 2);
  }
};

}  // namespace

class Track0Test : public QObject {
  Q_OBJECT

 private slots:
  void openRefusesWithItsMessagesAndKeepsTheOpenFile() {
    Fixture f;
    const std::string good = f.Tone("TAKE.WAV", 60000);
    f.Open(good);
    QVERIFY(f.form->Track0Player->IsOpen());
    QCOMPARE(f.form->Track0Player->FileName(), good);
    QCOMPARE(f.form->Track0Player->LengthFrames(), 60000);
    QCOMPARE(f.Ctl<QLabel>("PanelPlay")->text(), QString("TAKE.WAV"));
    QCOMPARE(f.form->App.Files.sOrigFile, good);
    QCOMPARE(f.form->Song.Track0.OrigFile, good);

    qvtest::WriteFile(f.dir / "take.flac", "x");
    qvtest::WriteFile(f.dir / "renamed.mp3", "this is a text file, not sound");
    struct Case {
      std::string path, message;
    } cases[] = {
        {(f.dir / "none.wav").string(), "File name not exists!"},
        {(f.dir / "take.flac").string(), "The selected file has an invalid file format."},
        {(f.dir / "renamed.mp3").string(), ""},  // the decoder's reason
    };
    for (const Case& c : cases) {
      f.Open(c.path);
      if (!c.message.empty())
        QCOMPARE(f.LastMessage(), c.message);
      else
        QVERIFY2(f.LastMessage().find("could not be read") != std::string::npos, f.LastMessage().c_str());
      QCOMPARE(f.form->Track0Player->FileName(), good);  // the open file stays
      QCOMPARE(f.form->App.Files.sOrigFile, good);
    }
    f.form->App.Progress = true;
    f.Open(good);
    QCOMPARE(f.LastMessage(), std::string("Quintavel is busy, please try again later."));
    f.form->App.Progress = false;
  }

  // The audio-file dialog starts in the user's music folder (or home), never the program's
  // folder, then in the folder of the file last chosen.
  void theDialogStartsAmongTheUsersFiles() {
    Fixture f;
    f.form->Track0().SpBtnOpenFile0Click(0);  // cancelled
    QVERIFY(f.dialogs.startFolders.back() != f.form->App.Files.sAppDir);
    f.Open(f.Tone("take.wav", 60000));
    f.form->Track0().SpBtnOpenFile0Click(0);
    QCOMPARE(f.dialogs.startFolders.back(), f.dir.path().string());
  }

  void tooShortFilesAreRefusedAtTheirThreshold() {
    Fixture f;
    f.Open(f.Tone("short.wav", 49999));
    QCOMPARE(
        f.LastMessage(),
        std::string(
            "Audio file is too short: \"short.wav\" holds 49999 sample frames, at least 50000 are needed."));
    QVERIFY(!f.form->Track0Player->IsOpen());
    QVERIFY(f.form->App.Files.sOrigFile.empty());
    f.Open(f.Tone("enough.wav", 50000));
    QVERIFY(f.form->Track0Player->IsOpen());
    f.Open(f.Tone("short.ogg", 49000, SF_FORMAT_OGG | SF_FORMAT_VORBIS));
    QCOMPARE(
        f.LastMessage(),
        std::string(
            "Audio file is too short: \"short.ogg\" holds 49000 sample frames, at least 50000 are needed."));
    QVERIFY(!f.form->Track0Player->IsOpen());
    const std::string ogg = f.Tone("long.ogg", 60000, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    f.Open(ogg);
    QVERIFY(f.T0().Player(TTrack0Chain::kOggPlayer).HoldsFile());
    QVERIFY(!f.T0().Player(TTrack0Chain::kDsPlayer).HoldsFile());
    f.form->Track0().SpBtnCloseFile0Click(0);
    QVERIFY(!f.form->Track0Player->IsOpen());
    QVERIFY(f.Ctl<QLabel>("PanelPlay")->text().isEmpty());
    QVERIFY(f.form->Song.Track0.OrigFile.empty());
  }

  // Opened while stopped, the position slider spans the file at once, and keeps it after Stop.
  void openWhileStoppedGivesThePositionItsRange() {
    const struct {
      const char* name;
      int format;
      int maximum;
    } cases[] = {
        {"range.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 60000},
        {"range.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, static_cast<int>(OggUnits(60000))},
    };
    for (const auto& c : cases) {
      Fixture f;
      f.Open(f.Tone(c.name, 60000, c.format));
      auto* slider = f.Ctl<QSlider>("TrackBarPlayPos");
      QVERIFY2(slider->maximum() == c.maximum,
               qPrintable(QString("%1: %2").arg(c.name).arg(slider->maximum())));
      QCOMPARE(slider->value(), 0);
      f.form->Transport().SpBtnPlayClick();
      f.form->Transport().SpBtnStopClick();
      QTest::qWait(300);  // the position display's resting ticks leave the range alone
      QVERIFY2(slider->maximum() == c.maximum, c.name);
    }
  }

  void transportPlaysPausesAndStopsTrack0() {
    Fixture f;
    f.Open(f.Tone("a.wav", 88200));
    QVERIFY(!f.T0().Switch(0));  // off until Play
    f.form->Transport().SpBtnPlayClick();
    QVERIFY(f.T0().Switch(0));
    QVERIFY(f.form->App.Transport.PlayingA);
    const double level = f.RenderLevel(0.2);
    QVERIFY2(std::fabs(level - (20 * std::log10(0.5 * 0.8))) < 0.2, std::to_string(level).c_str());
    f.form->Transport().SpBtnPauseClick();
    const std::int64_t at = f.form->Track0Player->PositionFrames();
    f.RenderLevel(0.1);
    QCOMPARE(f.form->Track0Player->PositionFrames(), at);
    f.form->Transport().SpBtnPlayClick();
    f.RenderLevel(0.1);
    QCOMPARE(f.form->Track0Player->PositionFrames(), at + 4410);
    f.form->Transport().SpBtnStopClick();
    QVERIFY(!f.T0().Switch(0));
    QCOMPARE(f.form->Track0Player->PositionFrames(), 0);
    QVERIFY(!f.form->App.Transport.PlayingA);
  }

  // A beat track's long sample is held by Pause where it stands and goes on at Play.
  void pauseHoldsTheBeatSamplesAndPlayResumesThem() {
    Fixture f;
    TSamplePlayer& beat = f.graph.Player(0);  // track 5
    QCOMPARE(qv::SampleFileMessage(beat.Load(f.Tone("beat.wav", 6 * 44100))), std::string());
    // Rendered at the present, so the players take the commands stamped with the real time.
    const auto heard = [&f] {
      std::vector<float> out(2 * 256), left(256);
      f.graph.Process(out.data(), 256, MonotonicNanos() + 1'000'000'000);
      for (int i = 0; i < 256; ++i) left[i] = out[2 * i];
      return qvtest::LevelDb(left.data(), left.size());
    };
    f.form->Transport().SpBtnPlayClick();
    beat.Start();
    QVERIFY(heard() > -20);
    QVERIFY(beat.Playing());
    f.form->Transport().SpBtnPauseClick();
    QVERIFY2(heard() < -100, "the sample plays on through a Pause");
    QVERIFY(!beat.Playing());
    f.form->Transport().SpBtnPlayClick();
    QVERIFY(heard() > -20);
    QVERIFY(beat.Playing());
    f.form->Transport().SpBtnStopClick();
  }

  // A wave set on a beat track while the song plays is heard from the start: the song from
  // slot 1 and the audio file from its first frame.
  void waveSetWhilePlayingRestartsTheSongAndTheAudioFile() {
    Fixture f;
    f.Open(f.Tone("a.wav", 88200));
    f.form->Transport().SpBtnPlayClick();
    f.RenderLevel(0.5);
    QVERIFY(f.form->Track0Player->PositionFrames() > 20000);
    f.form->App.Transport.iTimeSec = 7;
    f.dialogs.files.push_back(f.Tone("beat.wav", 4410));
    f.Ctl<QToolButton>("SpBtnOpen5")->click();
    QCOMPARE(f.form->Song.Beat(5).WavFile, (f.dir / "beat.wav").string());
    QVERIFY(f.form->TimerMain->isActive());
    QVERIFY(f.form->App.Transport.PlayingA);
    QCOMPARE(f.form->App.Transport.iTimeSec, 0);
    QVERIFY2(f.form->Track0Player->PositionFrames() < 2000,
             std::to_string(f.form->Track0Player->PositionFrames()).c_str());
    f.form->Transport().SpBtnStopClick();
  }

  // The meters show the file while it plays and read 0 from its end on, whatever tick comes
  // next: the level of the file's last block outlives the player until the next block clears
  // it, and here no block follows (as when a busy machine's audio thread is late).
  void endOfFileIsReportedOnceOnTheGuiThread() {
    Fixture f;
    f.Open(f.Tone("a.wav", 50000));
    f.form->Transport().SpBtnPlayClick();
    f.RenderLevel(0.5);
    f.form->Track0().TimerAudioTimer();
    for (const char* g : {"GaugeVol0_1", "GaugeVol0_2"}) QVERIFY2(f.Ctl<QProgressBar>(g)->value() > 10, g);
    f.RenderLevel(0.7);  // past its end
    QTRY_VERIFY_WITH_TIMEOUT(!f.form->App.Transport.PlayingA, 10000);
    QVERIFY2(MeterBarValue(f.T0().Meter().Level(0)) > 0, "the last block's level is still there");
    for (int tick = 0; tick < 3; ++tick) {
      f.form->Track0().TimerAudioTimer();
      for (const char* g : {"GaugeVol0_1", "GaugeVol0_2"}) QCOMPARE(f.Ctl<QProgressBar>(g)->value(), 0);
    }
    QTest::qWait(150);  // the position display's later ticks leave it there
    QCOMPARE(f.Ctl<QSlider>("TrackBarPlayPos")->value(), 0);
    QCOMPARE(f.Ctl<QProgressBar>("GaugeVol0_1")->value(), 0);
    f.form->Transport().SpBtnStopClick();
  }

  // An MP3 opens at once and plays while its frames are counted: the panel says so, and the
  // position's range and the lyrics timing data come with the count.
  void aCountedFileSaysSoUntilItsLengthIsKnown() {
    Fixture f;
    const std::string mp3 = f.Tone("long.mp3", 8 * 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    f.Open(mp3);
    QVERIFY(f.form->Track0().Track0Open());
    QCOMPARE(f.Ctl<QLabel>("PanelPlay")->text(), QString("long.mp3 (counting its length...)"));
    QTRY_COMPARE_WITH_TIMEOUT(f.Ctl<QLabel>("PanelPlay")->text(), QString("long.mp3"), 20000);
    QCOMPARE(f.form->Track0Player->LengthFrames(), 8 * 44100);
    QVERIFY(f.form->Track0Player->LengthKnown());
    QCOMPARE(f.Ctl<QSlider>("TrackBarPlayPos")->maximum(), 8 * 44100);
  }

  // Samples that are no numbers past the first seconds play as silence, told once.
  void aProblemMetWhileItPlaysIsToldOnce() {
    Fixture f;
    std::vector<float> samples = qvtest::Sine(1000, 44100, 8 * 44100, 2);
    samples[2 * 6 * 44100] = std::numeric_limits<float>::quiet_NaN();
    const auto path = f.dir / "nan.wav";
    QVERIFY(qvtest::WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, samples));
    f.Open(path.string());
    QVERIFY(f.form->Track0().Track0Open());
    f.form->Transport().SpBtnPlayClick();
    f.RenderLevel(7.0);
    const std::string told = "The audio file \"nan.wav\" holds samples that are not numbers: they play as silence.";
    QTRY_COMPARE_WITH_TIMEOUT(f.LastMessage(), told, 10000);
    const std::size_t shown = f.dialogs.shown.size();
    QTest::qWait(300);
    QCOMPARE(f.dialogs.shown.size(), shown);
    f.form->Transport().SpBtnStopClick();
  }

  void volumeSoloMuteAndBeatGainsFollowOneSilenceRule() {
    Fixture f;
    auto* vol0 = f.Ctl<QSlider>("TrackBarVol0");
    struct Case {
      int position;
      float gain;
      const char* hint;
    } cases[] = {{2000, 0.8f, "80"}, {0, 1.0f, "100"}, {10000, 0.0f, "0"}, {2050, 0.795f, "79"}};
    for (const Case& c : cases) {
      vol0->setValue(c.position);
      QVERIFY(std::fabs(f.T0().Gain(0) - c.gain) < 1e-6);
      QVERIFY(std::fabs(f.T0().Gain(1) - c.gain) < 1e-6);
      QCOMPARE(vol0->toolTip(), QString(c.hint));
    }
    vol0->setValue(2000);
    f.Ctl<QSlider>("TrackBarVol7")->setValue(-110);
    QCOMPARE(f.graph.Player(2).Volume(), 1.0f);  // -100..-126: the full WAV level
    f.Ctl<QSlider>("TrackBarVol7")->setValue(-50);
    QCOMPARE(f.graph.Player(2).Volume(), 0.5f);
    f.Ctl<QToolButton>("SpBtnSolo0")->click();  // another track's solo silences beat track 7
    QCOMPARE(f.graph.Player(2).Volume(), 0.0f);
    QVERIFY(std::fabs(f.T0().Gain(0) - 0.8f) < 1e-6);
    f.Ctl<QToolButton>("SpBtnMute0")->click();
    QCOMPARE(f.T0().Gain(0), 0.0f);
    QCOMPARE(vol0->toolTip(), QString("80"));  // the hint shows the slider's own value
    f.Ctl<QToolButton>("SpBtnMute0")->click();
    QVERIFY(std::fabs(f.T0().Gain(0) - 0.8f) < 1e-6);
    QCOMPARE(f.graph.Player(2).Volume(), 0.5f);
    auto* balance = f.Ctl<QSlider>("TrackBarDrumBal");
    QVERIFY(balance);
    QCOMPARE(balance->value(), 63);
    balance->setValue(0);
    QCOMPARE(balance->toolTip(), QString("-63"));
    QCOMPARE(f.form->Song.DrumBalPos, 0);
    QCOMPARE(f.form->Song.Channels[9].Pan, 0);
    // Top is loudest: Up moves the audio file's slider by 200 towards the top.
    vol0->setFocus();
    QTest::keyClick(vol0, Qt::Key_Up);
    QCOMPARE(vol0->value(), 1800);
    auto* sync = f.Ctl<QSlider>("TrackBarASync");
    struct {
      Qt::Key key;
      int value;
    } const syncKeys[] = {{Qt::Key_Right, 1000}, {Qt::Key_Right, 2000}, {Qt::Key_Left, 1000}};
    sync->setFocus();
    for (const auto& k : syncKeys) {
      QTest::keyClick(sync, k.key);
      QCOMPARE(sync->value(), k.value);
    }
  }

  // The equaliser's bands are labelled by their centre frequencies, and its reset says so.
  void equaliserBandsCarryTheirFrequencies() {
    Fixture f;
    const char* const labels[] = {"31,25", "62,5", "125", "250", "500", "1000", "2000", "4000", "8000", "16000Hz"};
    for (int band = 1; band <= 10; ++band) {
      auto* label = f.Ctl<QLabel>(QString("LabelEQ%1").arg(band).toLatin1());
      QVERIFY(label);
      QCOMPARE(label->text(), QString(labels[band - 1]));
      auto* slider = f.Ctl<QSlider>(QString("TrackBar%1").arg(band).toLatin1());
      QVERIFY2(label->mapTo(f.form.get(), QPoint(0, 0)).y() > slider->mapTo(f.form.get(), QPoint(0, 0)).y(),
               "the label stands under its slider");
    }
    QCOMPARE(f.Ctl<QToolButton>("SpBtnEQReset")->text(), QString("Reset"));
  }

  void equaliserSlidersSetAllBandsAndAMoveWhileBusyWaits() {
    Fixture f;
    auto* band6 = f.Ctl<QSlider>("TrackBar6");
    band6->setValue(35);
    QCOMPARE(f.T0().Equaliser().Coefficients()[5], 0.5);
    QCOMPARE(band6->toolTip(), QString("-6 dB"));
    QCOMPARE(f.form->Song.EqPos[5], 35);
    // Idle, the audio tick comes seldom; a move while busy wakes it, so that the move is
    // applied by the first fast tick after the busy phase, and keeps it fast until then.
    auto* tick = f.form->findChild<QTimer*>("TimerAudio");
    QTRY_COMPARE_WITH_TIMEOUT(tick->interval(), TTrack0Part::kAudioRestMs, 10000);
    f.form->App.Progress = true;
    f.Ctl<QSlider>("TrackBar1")->setValue(25);
    QCOMPARE(f.T0().Equaliser().Coefficients()[0], 1.0);  // deferred, not thrown away
    QVERIFY(tick->isActive());
    QCOMPARE(tick->interval(), TTrack0Part::kAudioTickMs);
    // due within the fast interval (a coarse timer may move it by 5 %), not the rest one
    QVERIFY2(tick->remainingTime() <= TTrack0Part::kAudioTickMs * 21 / 20 + 1,
             std::to_string(tick->remainingTime()).c_str());
    f.form->Track0().TimerAudioTimer();  // a tick while still busy applies nothing and stays fast
    QCOMPARE(f.T0().Equaliser().Coefficients()[0], 1.0);
    QCOMPARE(tick->interval(), TTrack0Part::kAudioTickMs);
    f.form->App.Progress = false;
    f.form->Track0().TimerAudioTimer();  // the next tick applies it
    QCOMPARE(f.T0().Equaliser().Coefficients()[0], 1.5);
    QCOMPARE(f.Ctl<QSlider>("TrackBar1")->toolTip(), QString("6 dB"));
    f.Ctl<QToolButton>("SpBtnEQReset")->click();
    for (int b = 0; b < kEqBands; ++b) QCOMPARE(f.T0().Equaliser().Coefficients()[b], 1.0);
    QCOMPARE(band6->value(), 30);
  }

  void projectLoadOpensItsAudioFileAndSetsTheEqualiserHeard() {
    Fixture f;
    const std::string audio = f.Tone("song.wav", 88200);
    f.Open(audio);
    f.Ctl<QSlider>("TrackBar6")->setValue(0);  // 1 kHz band +12 dB
    f.Ctl<QSlider>("TrackBarVol0")->setValue(8000);
    const auto project = (f.dir / "song.qvy").string();
    f.dialogs.files.push_back(project);
    f.form->Project().MenuSaveProjAsClick();
    QVERIFY(std::filesystem::exists(project));
    f.form->Track0().SpBtnCloseFile0Click(0);
    f.Ctl<QToolButton>("SpBtnEQReset")->click();
    QCOMPARE(f.T0().Equaliser().Coefficients()[5], 1.0);

    f.form->Project().LoadProj(project);
    QCOMPARE(f.form->Track0Player->FileName(), audio);
    QCOMPARE(f.T0().Equaliser().Coefficients()[5], 4.0);
    QCOMPARE(f.Ctl<QSlider>("TrackBar6")->toolTip(), QString("18 dB"));
    f.form->Transport().SpBtnPlayClick();
    const double level = f.RenderLevel(0.3);
    const double expected = 20 * std::log10(0.5 * 0.2 * 4.0);
    QVERIFY2(std::fabs(level - expected) < 0.5, std::to_string(level).c_str());
    f.form->Transport().SpBtnStopClick();
  }
};

QTEST_MAIN(Track0Test)
#include "track0_uitest.moc"

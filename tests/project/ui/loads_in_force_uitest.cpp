// Every way a song comes into the window leaves the window showing, and the engine playing,
// what the song holds: tempo, step interval, play length, track labels, hints and wave names.
#include <sndfile.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <vector>

#include "edit/solo_mute.h"
#include "platform/folders.h"
#include "project/project_loader.h"
#include "edit/ui/track_rows_part.h"
#include "project_window_fixture.h"
#include "sequencer/io/sequencer_clock.h"
#include "sequencer/play_length.h"
#include "sequencer/tempo.h"
#include "song/note_names.h"
#include "song/song_lock.h"

using namespace qv;

namespace {

// Writes 441 mono samples at 44100 Hz, a sound of 10 ms. QVERIFY returns from this helper alone,
// so after a failed open the calling test still goes on.
void WriteWav(const std::filesystem::path& path) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  QVERIFY(f);
  std::vector<short> samples(441, 1000);
  sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
}

// What the window shows and the step timer uses.
struct TLook {
  QString bpm;
  // The transport's own interval and the one its timer runs with are kept apart, so a load that
  // updates one and forgets the other fails the comparison.
  int interval = 0;
  int timerInterval = 0;
  QString playLength;
  std::vector<QString> labels;  // PanelInstr1..4, TrackBarVol1..12 hints, PanelWave5..12
  bool operator==(const TLook&) const = default;
};

QString Name(const char* base, int t) { return QString::fromLatin1(base) + QString::number(t); }

// Labels are compared by position, so the three loops must run in the same order as those in
// Implied. The widgets are looked up by object name, and findChild gives null for a name that does
// not exist.
TLook Shown(TFormMain& f) {
  TLook look;
  look.bpm = f.Ctl<QLineEdit>("EditBPM")->text();
  look.interval = f.Transport().Interval;
  look.timerInterval = f.Transport().SequencerClock().TimerBPM().Interval();
  look.playLength = f.Ctl<QLabel>("LblRepeat")->text();
  for (int t = 1; t <= kNoteTracks; ++t)
    look.labels.push_back(f.findChild<QLabel*>(Name("PanelInstr", t))->text());
  for (int t = 1; t <= kTracks; ++t)
    look.labels.push_back(f.findChild<QSlider*>(Name("TrackBarVol", t))->toolTip());
  for (int t = 5; t <= kTracks; ++t)
    look.labels.push_back(f.findChild<QLabel*>(Name("PanelWave", t))->text());
  return look;
}

// What a window holding song should show, from the song alone.
TLook Implied(const TProject& song) {
  TLook look;
  look.bpm = QString::fromStdString(TempoText(song.BPMWhole, song.BPMTenths));
  // One computed interval is expected in both places, since the timer must run at the tempo shown.
  look.interval = look.timerInterval = ComputeTempo(song.BPMWhole, song.BPMTenths).Interval;
  look.playLength = QString::fromStdString(
      qv::SeqMath(song.Arrangement, song.RepeatCount, song.StopDelay, look.interval).Label);
  for (int t = 1; t <= kNoteTracks; ++t)
    look.labels.push_back(QString::fromStdString(InstrArray()[song.Channels[t - 1].Instr]));
  for (int t = 1; t <= kTracks; ++t) {
    const int pos = IsNoteTrack(t) ? song.Note(t).VolumePos : song.Beat(t).VolumePos;
    look.labels.push_back(QString::number(VolumePercent(SliderVolume(pos))));
  }
  // The label shows the file name without its folder, and a track without a wave gives an empty
  // text.
  for (int t = 5; t <= kTracks; ++t)
    look.labels.push_back(
        QString::fromStdString(std::filesystem::path(song.Beat(t).WavFile).filename().string()));
  return look;
}

QString Describe(const TLook& l) {
  QStringList parts{l.bpm, QString::number(l.interval), QString::number(l.timerInterval), l.playLength};
  for (const QString& s : l.labels) parts << s;
  return parts.join(" | ");
}

// The user's edits, through the window's own controls and handlers.
struct TState {
  int bpm;
  int program;       // channel 1
  int volume;        // track 1 and track 6 slider
  std::string wave;  // track 6
  // Used twice: as the number of clicks on the repeat button and as the offset of the step clicked
  // in box 1, so 2 repeats click step 3 and 5 repeats click step 6.
  int repeats;
};

// Most edits go through controls and handlers, so the labels, hints and timer are updated as they
// are for a user. The program number is written straight into the song, and the Spin1ChChange call
// after it brings the window in line.
void Apply(qvtest::ProjectWindow& w, const TState& s) {
  TFormMain& f = *w.form;
  f.Ctl<QSpinBox>("UpDBPM1")->setValue(s.bpm);
  f.Transport().UpdateBPM();
  {
    // The lock covers just the write and is released at the end of the block, before the handler
    // runs.
    std::lock_guard lock(SongLock());
    f.Song.Channels[0].Instr = s.program;
  }
  f.Tracks().Spin1ChChange(1);
  for (int t : {1, 6}) f.findChild<QSlider*>(Name("TrackBarVol", t))->setValue(s.volume);
  // The queued name is the answer for the file dialog that the next call opens, so it has to be
  // pushed first.
  w.dialogs.files.push_back(s.wave);
  f.Tracks().SpBtnOpenWaveClick(6);
  for (int i = 0; i < s.repeats; ++i) f.Transport().SpBtnRptClick();
  f.Tracks().a1Click(CellIndex(1, 1, 1 + s.repeats));
}

// The user picks an item of a list (code setting the index runs no handler).
void Choose(QComboBox* list, int item) {
  list->setCurrentIndex(item);
  // Qt sends activated for a choice by the user and not for setCurrentIndex, so it is emitted by
  // hand, after the index is in place for the handler.
  emit list->activated(item);
}

}  // namespace

class LoadsInForceTest : public QObject {
  Q_OBJECT

 private slots:
  // Song A is saved once, then each way runs in a new window that already holds song B. Whatever
  // the way loads, the window must end up showing what its song now holds.
  void everyWayInShowsAndPlaysWhatTheSongHolds() {
    qvtest::TempDir files;
    const auto waveA = files / "a.wav", waveB = files / "b.wav";
    WriteWav(waveA);
    WriteWav(waveB);
    const TState a{120, 40, -10, waveA.string(), 2};
    // Every field differs from song A, so anything left over from B after A is loaded is visible.
    const TState b{200, 0, -100, waveB.string(), 5};
    const auto projectA = files / "a.qvy";
    {
      // Song A on disk.
      qvtest::ProjectWindow w;
      Apply(w, a);
      w.dialogs.files.push_back(projectA.string());
      w.form->Project().MenuSaveProjAsClick();
      QVERIFY(std::filesystem::exists(projectA));
    }

    struct Way {
      const char* name;
      std::function<void(qvtest::ProjectWindow&)> act;
      int bpmAfter;  // 0: whatever the loaded file holds
    };
    // The undo count is read when the lambda is called, so it has to be called right after the
    // edit, before the event loop has run. QTRY_VERIFY then processes events until a new snapshot
    // is counted or 10 seconds pass.
    const auto waitForSnapshot = [](TFormMain& f) {
      const int before = f.App.Undo.iUndoNrMax;
      QTRY_VERIFY_WITH_TIMEOUT(f.App.Undo.iUndoNrMax > before, 10000);
    };
    const Way ways[] = {
        {"open",
         [&](qvtest::ProjectWindow& w) {
           w.dialogs.answers = {TDlgAnswer::No};
           w.dialogs.files.push_back(projectA.string());
           w.form->Project().SpBtnOpenProjClick();
         },
         a.bpm},
        {"undo",
         [&](qvtest::ProjectWindow& w) {
           // A second tempo gives undo something to step back from: 150 is recorded as a snapshot,
           // and undo must bring back 200.
           w.form->Ctl<QSpinBox>("UpDBPM1")->setValue(150);
           waitForSnapshot(*w.form);
           w.form->Project().SpBtnUndoClick();
         },
         b.bpm},
        {"redo",
         [&](qvtest::ProjectWindow& w) {
           w.form->Ctl<QSpinBox>("UpDBPM1")->setValue(150);
           waitForSnapshot(*w.form);
           w.form->Project().SpBtnUndoClick();
           w.form->Project().SpBtnRedoClick();
         },
         150},
        {"beat preset", [](qvtest::ProjectWindow& w) { Choose(w.form->Ctl<QComboBox>("CBoxDrumBeat"), 3); },
         0},
        {"none", [](qvtest::ProjectWindow& w) { Choose(w.form->Ctl<QComboBox>("CBoxBasicBeats"), 0); },
         b.bpm},
        {"demo",
         [](qvtest::ProjectWindow& w) {
           // With these flags set, the reset command loads the demo. The plain reset below uses
           // the same handler without them and ends at tempo 90.
           w.form->App.LoadDemo = true;
           w.form->App.ClosingProj = true;
           w.form->Project().SpBtnResetSetClick();
         },
         0},
        {"reset", [](qvtest::ProjectWindow& w) { w.form->Project().SpBtnResetSetClick(); }, 90},
        {"import",
         [&](qvtest::ProjectWindow& w) {
           w.dialogs.files.push_back(projectA.string());
           w.form->Project().BtnImportClick(6);
         },
         b.bpm},
    };
    for (const Way& way : ways) {
      qvtest::ProjectWindow w;
      Apply(w, b);
      // Song B must be recorded before the way acts, or undo would have no snapshot of it to
      // return to.
      waitForSnapshot(*w.form);
      w.dialogs.shown.clear();
      way.act(w);
      TFormMain& f = *w.form;
      // No way in reports an error (the program's errors end in "!").
      for (const std::string& text : w.dialogs.shown)
        QVERIFY2(text.find('!') == std::string::npos,
                 qPrintable(QString("%1: %2").arg(way.name, text.c_str())));
      // A way that did nothing would still pass the comparison below, because the window would go
      // on showing song B correctly. For open, redo and reset the expected tempo differs from B's
      // 200, which rules that out.
      if (way.bpmAfter) QVERIFY2(f.Song.BPMWhole == way.bpmAfter, way.name);
      const TLook shown = Shown(f), implied = Implied(f.Song);
      QVERIFY2(
          shown == implied,
          qPrintable(
              QString("%1:\n shown   %2\n implied %3").arg(way.name, Describe(shown), Describe(implied))));
    }
  }

  void startUpProjectIsShownAsItWasSaved() {
    qvtest::TempDir files;
    const auto wave = files / "a.wav";
    WriteWav(wave);
    const auto project = files / "start.qvy";
    {
      qvtest::ProjectWindow w;
      Apply(w, {133, 24, -30, wave.string(), 3});
      w.dialogs.files.push_back(project.string());
      w.form->Project().MenuSaveProjAsClick();
    }
    // The project is passed as a program argument, after the program name, so it is loaded during
    // start-up and not by a command. The window that saved it is already closed by then.
    qvtest::ProjectWindow w({"quintavel", project.string()});
    QCOMPARE(w.form->App.Files.sProjName, project.string());
    QCOMPARE(w.form->Song.BPMWhole, 133);
    const TLook shown = Shown(*w.form), implied = Implied(w.form->Song);
    QVERIFY2(shown == implied, qPrintable(Describe(shown) + "\n" + Describe(implied)));
  }

  void noneEmptiesOnlyTheBeatCellsAsOneUndoStep() {
    qvtest::ProjectWindow w;
    TFormMain& f = *w.form;
    const int start = f.App.Undo.iUndoNrMax;
    Choose(f.Ctl<QComboBox>("CBoxBasicBeats"), 2);
    // Places a note beside the preset's beats, so the loop below can prove that "None" leaves note
    // cells alone.
    f.Tracks().a1Click(CellIndex(1, 2, 3));
    const TProject loaded = f.Song;
    QTRY_VERIFY_WITH_TIMEOUT(f.App.Undo.iUndoNrMax > start, 10000);
    const int steps = f.App.Undo.iUndoNrMax;
    Choose(f.Ctl<QComboBox>("CBoxDrumBeat2"), 0);  // "None" of another list
    // Without this flag the test would also pass if the preset had brought no beats to clear.
    bool beatsBefore = false;
    for (int i = 0; i < kCells; ++i) {
      const int t = CellTrack(i);
      if (IsNoteTrack(t)) {
        QVERIFY(f.Song.Grid[i] == loaded.Grid[i]);
      } else {
        beatsBefore = beatsBefore || loaded.Grid[i].Color == TColor(clBeat);
        QVERIFY(f.Song.Grid[i].Color != TColor(clBeat));
      }
    }
    QVERIFY(beatsBefore);
    QCOMPARE(f.Song.BPMWhole, loaded.BPMWhole);
    QVERIFY(f.Song.BeatTracks == loaded.BeatTracks);
    QCOMPARE(f.Ctl<QComboBox>("CBoxBasicBeats")->currentIndex(), 2);  // the other lists stay
    // Clearing many cells has to count as one step, so that the single undo below restores the
    // whole grid.
    QTRY_COMPARE_WITH_TIMEOUT(f.App.Undo.iUndoNrMax, steps + 1, 10000);
    f.Project().SpBtnUndoClick();
    QVERIFY(f.Song.Grid == loaded.Grid);
  }

  void importOfAMissingWaveSaysSoAndGoesOn() {
    qvtest::TempDir files;
    const auto wave = files / "gone.wav";
    WriteWav(wave);
    const auto project = files / "src.qvy";
    {
      qvtest::ProjectWindow w;
      Apply(w, {100, 0, -50, wave.string(), 0});
      w.form->Tracks().a1Click(CellIndex(2, 6, 4));
      w.dialogs.files.push_back(project.string());
      w.form->Project().MenuSaveProjAsClick();
    }
    // The saved project still names the wave, so both the import and the later open run into a
    // missing file.
    std::filesystem::remove(wave);
    qvtest::ProjectWindow w;
    // What the window shows while the message waits: the busy status and cursor of the command.
    std::vector<std::string> status;
    w.dialogs.onMessage = [&] {
      // overrideCursor gives null when no cursor is set, so it is tested before its shape is read.
      const bool busy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
      status.push_back((busy ? "busy:" : "idle:") + w.form->Ctl<QLabel>("PanelMess")->text().toStdString());
    };
    w.dialogs.files.push_back(project.string());
    w.form->Project().BtnImportClick(6);
    QVERIFY(w.Shown("File gone.wav could not be found!"));
    // Exactly one message is expected, shown while the command is still busy. The prefix has no
    // blank, so the blank after the colon is part of the label's own text.
    QCOMPARE(status, std::vector<std::string>{"busy: Importing track data from src.qvy."});
    QCOMPARE(w.form->Ctl<QLabel>("PanelMess")->text(), QString());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(w.form->Song.Beat(6).WavFile.empty());
    QCOMPARE(w.form->Song.Beat(6).VolumePos, -50);  // the rest of the track came in
    QVERIFY(w.form->Ctl<QComboBox>("CBoxDrum6")->isEnabled());
    // With the wave gone the track falls back to its default drum, and the drum list is usable
    // again.
    QCOMPARE(w.form->Ctl<QComboBox>("CBoxDrum6")->currentIndex(), DefaultDrumIndex(6));
    QCOMPARE(w.form->findChild<QLabel*>("PanelWave6")->text(), QString());

    status.clear();
    w.dialogs.files.push_back(project.string());
    w.form->Project().SpBtnOpenProjClick();
    QVERIFY(!status.empty());
    QCOMPARE(status.front(), std::string("busy: Loading project file \"src.qvy\"."));
    QCOMPARE(w.form->Ctl<QLabel>("PanelMess")->text(), QString());
    QVERIFY(!QApplication::overrideCursor());
  }

  // StopReset marks the first slot as current. Comparing the whole arrangement before and after
  // shows that a new window is already in that state.
  void startUpMarksSlotOneCurrentAsStopDoes() {
    qvtest::ProjectWindow w;
    const TSeqManager atStart = w.form->Song.Arrangement;
    w.form->Transport().StopReset();
    QVERIFY(w.form->Song.Arrangement == atStart);
    QCOMPARE(atStart.Slots[0].Color, TColor(clSlotCurrent));
  }
};

// Creates the QApplication that widgets need and runs the private slots of the class as tests. The
// moc output is included below because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(LoadsInForceTest)
#include "loads_in_force_uitest.moc"

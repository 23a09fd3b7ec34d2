// The exported MIDI file against a real play: each song played from the start until it stops
// by itself, with the program's MIDI log on, then written by the File menu's item and read back
// by midicsv. Note for note and channel for channel the file holds what the log recorded, at the
// same times (the file starting on the first step, two steps after the press); the channel
// settings the load sent are the file's at tick 0.
#include <QAction>
#include <QSpinBox>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

#include "../../audio/audio_fixtures.h"
#include "../../sequencer/seq_fakes.h"
#include "../midicsv_reader.h"
#include "app/ui/form_main.h"
#include "audio/io/audio_engine.h"
#include "audio/io/embedded_synth.h"
#include "soundserver/io/audio_devices.h"
#include "soundserver/io/server_watch.h"
#include "soundserver/ui/audio_devices_part.h"
#include "audio/track0_player.h"
#include "device_window.h"
#include "export/event_source.h"
#include "export/song_midi.h"
#include "lyrics/lyrics_file.h"
#include "midi/io/midi_log.h"
#include "missing_resource.h"
#include "own_pulse_server.h"
#include "project/project_writer.h"
#include "record/record_rules.h"
#include "sequencer/tempo.h"
#include "song/text_lines.h"

using namespace qv;
using Server = qvtest::OwnPulseServer;

namespace {

constexpr int kLong = 30000;  // ms beyond the song's own length: a loaded machine, sanitizers
// A tick on a loaded machine may be sent late (the timer thread waits for a processor); it is
// never early. The file's times are the timer's deadlines.
constexpr std::int64_t kLateUs = 20000;

struct TMsg {
  std::int64_t Us = 0;
  int Status = 0, D1 = 0, D2 = 0;
  std::string Text() const {
    std::ostringstream s;
    s << std::hex << Status << " " << D1 << " " << D2;
    return s.str();
  }
};

std::vector<TMsg> LogSince(const std::string& path, std::int64_t fromUs, std::vector<TMsg>* before) {
  std::vector<TMsg> out;
  std::istringstream in(qvtest::ReadFile(path));
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    TMsg m;
    l >> m.Us >> std::hex >> m.Status >> m.D1 >> m.D2;
    if (m.Us < fromUs) {
      if (before) before->push_back(m);
      continue;
    }
    m.Us -= fromUs;
    out.push_back(m);
  }
  return out;
}

bool IsNoteMessage(const TMsg& m) {
  const int s = m.Status & 0xF0;
  return s == 0x80 || s == 0x90 || (s == 0xB0 && m.D1 == 123);
}

// The file's channel messages in time (microseconds at its tempo, from the press of Play, which
// is leadUs before the file's tick 0) and track order; the note-offs the writer puts before an
// All Notes Off (of the notes it ends) are left out.
std::vector<TMsg> FileMessages(const std::vector<qvtest::TRecord>& all, std::int64_t usPerQuarter,
                               std::int64_t leadUs) {
  std::vector<std::pair<int, TMsg>> list;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const qvtest::TRecord& r = all[i];
    int ch = 0, a = 0, b = 0;
    TMsg m;
    m.Us = leadUs + r.Tick * usPerQuarter / kSmfTicksPerQuarter;
    if (r.Type == "Note_on_c" || r.Type == "Note_off_c" || r.Type == "Control_c") {
      std::sscanf(r.Rest.c_str(), "%d, %d, %d", &ch, &a, &b);
      m.Status = (r.Type == "Note_on_c" ? 0x90 : r.Type == "Note_off_c" ? 0x80 : 0xB0) | ch;
    } else if (r.Type == "Program_c") {
      std::sscanf(r.Rest.c_str(), "%d, %d", &ch, &a);
      m.Status = 0xC0 | ch;
    } else {
      continue;
    }
    m.D1 = a;
    m.D2 = b;
    if (r.Type == "Note_off_c") {
      bool implied = false;
      for (std::size_t j = i + 1; j < all.size() && all[j].Tick == r.Tick && all[j].Track == r.Track; ++j)
        if (all[j].Type == "Control_c" && all[j].Rest.rfind(std::to_string(ch) + ", 123,", 0) == 0)
          implied = true;
      if (implied) continue;
    }
    list.emplace_back(r.Track, m);
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& x, const auto& y) { return x.second.Us < y.second.Us; });
  std::vector<TMsg> out;
  for (auto& [track, m] : list) out.push_back(m);
  return out;
}

struct TSongCase {
  const char* name;
  std::function<void(TProject&)> make;
  std::function<void(TFormMain&)> beforePlay;  // a change made in the window after the load
};

}  // namespace

class MidiPlayTest : public QObject {
  Q_OBJECT

  Server* server_ = nullptr;
  qvtest::TempDir logDir_;
  std::string log_;

  struct Window {
    TEmbeddedSynth synth{""};
    TAudioEngine engine{synth};
    TMidiOutputs midi{TMidiApi::Alsa, &synth};
    std::unique_ptr<qvtest::DeviceWindow> window;
    Window() {
      window = std::make_unique<qvtest::DeviceWindow>(midi, [this](TFormServices& s) {
        s.AudioOutputs = [] { return AudioOutputNames(); };
        s.AudioInputs = [] { return AudioInputNames(); };
        s.AudioGraph = &engine;
      });
      Form().Devices.AudioOutputAlive = [this] { return engine.Running() && !engine.StreamFailed(); };
      Form().show();
      Form().TimerMess->stop();  // no start-up stages: their settings dialog is modal
      // Play's sends are compared with the file: at a fixed latency a loaded machine's drop-outs
      // raise none mid-song (a raise holds the song over the stream's reopen, with its All Notes Off).
      Form().AudioDevices().SetLatencyChoice(2048);
    }
    ~Window() {
      Form().Transport().SpBtnStopClick();
      window->form.reset();
      engine.Stop();
    }
    TFormMain& Form() { return *window->form; }
  };

  static TProject Base() {
    TProject s = qvtest::QuietSong();
    s.BPMWhole = 180;  // 83 ms a step
    s.RepeatCount = 1;
    s.StopDelay = 1;
    qvtest::SetSlots(s, {"1"});
    return s;
  }

 private slots:
  void initTestCase() {
    if (std::system("command -v midicsv >/dev/null 2>&1") != 0) QV_QSKIP_MISSING("midicsv is not installed");
    if (!Server::Installed()) QV_QSKIP_MISSING("pulseaudio is not installed");
    log_ = (logDir_ / "midi.log").string();
    qputenv("QUINTAVEL_MIDI_LOG", log_.c_str());  // before the first message opens the log
    server_ = new Server;
    QVERIFY2(server_->Start(), "the test's own sound server did not start");
  }
  void cleanupTestCase() {
    StopSoundServerWatch();
    delete server_;
  }

  void fileHoldsWhatPlaySends() {
    Window w;
    QCOMPARE(w.engine.LatencyChoice(), 2048u);
    const auto& dir = w.window->dir;
    const std::string sample = (dir / "clap.wav").string();
    QVERIFY(qvtest::WriteSound(sample, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                               qvtest::Sine(900, 44100, 2000, 1)));
    const TSongCase cases[] = {
        {"chords and strum",
         [](TProject& s) {
           qvtest::SetNote(s, 1, 1, 1, 60);
           qvtest::SetNote(s, 1, 1, 5, 62);
           qvtest::SetNote(s, 1, 1, 9, 64);
           s.Note(3).Chords = true;
           s.Note(3).PickedInterval = 20;
           s.Note(3).Seven = true;
           qvtest::SetNote(s, 1, 3, 1, 48);
           qvtest::SetNote(s, 1, 3, 9, 53, 1);
         },
         {}},
        {"solo and mute",
         [](TProject& s) {
           qvtest::SetNote(s, 1, 1, 1, 60);
           qvtest::SetNote(s, 1, 2, 2, 65);
           qvtest::SetNote(s, 1, 4, 3, 40);
           s.Note(2).Mute = true;
           s.Note(4).Solo = true;
         },
         {}},
        {"a tempo changed before the export",
         [](TProject& s) {
           qvtest::SetNote(s, 1, 1, 1, 60);
           qvtest::SetNote(s, 1, 1, 16, 72);
         },
         [](TFormMain& f) {
           f.Ctl<QSpinBox>("UpDBPM1")->setValue(137);
           f.Ctl<QSpinBox>("UpDBPM2")->setValue(4);
         }},
        {"a repeat count and a stop delay",
         [](TProject& s) {
           qvtest::SetSlots(s, {"1", "2"});
           qvtest::SetNote(s, 1, 1, 1, 60);
           qvtest::SetNote(s, 2, 1, 8, 67);
           s.RepeatCount = 2;
           s.StopDelay = 2;
         },
         {}},
        {"beat tracks with and without samples",
         [sample](TProject& s) {
           s.Beat(5).DrumIndex = 10;  // 45, not the sample track's own drum (38)
           qvtest::SetColor(s, 1, 5, 1, clBeat);
           qvtest::SetColor(s, 1, 5, 9, clBeat);
           s.Beat(8).WavFile = sample;
           s.Beat(8).DrumIndex = -1;
           qvtest::SetColor(s, 1, 8, 5, clBeat);
         },
         {}},
        {"an empty song", [](TProject&) {}, {}},
    };
    for (const TSongCase& c : cases) {
      qInfo("%s", c.name);
      TProject song = Base();
      c.make(song);
      const std::string project = (dir / "song.qvy").string();
      const TPropLines prop = DefaultPropLines();
      QVERIFY(SaveProjectFile(project, song, MakeProjDeviceLines(prop, ReadPropSettings(prop)), {}).Ok);
      w.Form().Project().LoadProj(project);
      QCOMPARE(w.Form().App.Files.sProjName, project);
      if (c.beforePlay) c.beforePlay(w.Form());
      const TTempo tempo = ComputeTempo(w.Form().Song.BPMWhole, w.Form().Song.BPMTenths);

      TMidiLog::Global().Flush();
      const std::int64_t pressed = MicrosSinceStart();
      w.Form().Transport().SpBtnPlayClick();
      // The timer starts once the stream flows, which on a busy machine is a moment later.
      QTRY_VERIFY_WITH_TIMEOUT(w.Form().TimerMain->isActive(), kLong);
      QTRY_VERIFY_WITH_TIMEOUT(!w.Form().TimerMain->isActive(), kLong);  // the song stopped by itself
      TMidiLog::Global().Flush();

      const std::string out = (dir / "song.mid").string();
      w.window->dialogs.files.push_back(out);
      w.Form().findChild<QAction*>("MenuExportMidi")->trigger();
      const auto records = qvtest::ReadBack(out);
      QVERIFY(!records.empty());
      // A quarter is four of Play's steps; the file ends a step after the Stop.
      const std::int64_t stepUs = std::int64_t{tempo.Interval} * 1000;
      const std::int64_t q = StepMicrosPerQuarter(tempo.Interval);
      QCOMPARE(q, 4 * stepUs);
      const std::int64_t leadUs = TExportEventSource::kLeadSteps * stepUs;
      const std::int64_t tickUs = q / kSmfTicksPerQuarter + 1;
      std::int64_t endUs = 0;
      for (const auto& r : records)
        if (r.Track == 1 && r.Type == "End_track") endUs = leadUs + r.Tick * q / kSmfTicksPerQuarter - stepUs;

      std::vector<TMsg> loaded;
      const std::vector<TMsg> logged = LogSince(log_, pressed, &loaded);
      const std::vector<TMsg> file = FileMessages(records, q, leadUs);
      // The play: every note message before the Stop, channel by channel.
      const std::int64_t stopFrom = endUs - tempo.Interval * 500;
      std::map<int, std::vector<TMsg>> fromLog, fromFile;
      for (const TMsg& m : logged)
        if (IsNoteMessage(m) && m.Us < stopFrom + kLateUs) fromLog[m.Status & 0x0F].push_back(m);
      std::int64_t offset = INT64_MAX;
      for (const TMsg& m : file)
        if (IsNoteMessage(m) && m.Us < stopFrom) fromFile[m.Status & 0x0F].push_back(m);
      // The sample's drum note is the file's own: the log has the sample, not a note.
      const int sampleDrum = DefaultDrumIndex(8) + 35;
      std::vector<std::int64_t> sampleHits;
      for (auto& [ch, list] : fromFile)
        std::erase_if(list, [&](const TMsg& m) {
          const bool drum = ch == 9 && (m.Status & 0xE0) == 0x80 && m.D1 == sampleDrum;
          if (drum && m.Status == 0x99) sampleHits.push_back(m.Us);
          return drum;
        });
      if (!song.Beat(8).WavFile.empty()) {  // its one cell, at step 5
        QCOMPARE(sampleHits.size(), std::size_t{1});
        QVERIFY(std::abs(sampleHits[0] - std::int64_t{6} * tempo.Interval * 1000) <= tickUs);
      }
      std::erase_if(fromFile, [](const auto& p) { return p.second.empty(); });
      QCOMPARE(fromFile.size(), fromLog.size());
      for (auto& [ch, list] : fromFile) {
        const std::vector<TMsg>& got = fromLog[ch];
        QCOMPARE(got.size(), list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
          QCOMPARE(got[i].Text(), list[i].Text());
          offset = std::min(offset, got[i].Us - list[i].Us);
        }
      }
      std::int64_t latest = 0;
      for (auto& [ch, list] : fromFile)
        for (std::size_t i = 0; i < list.size(); ++i) {
          const std::int64_t late = fromLog[ch][i].Us - list[i].Us - offset;
          latest = std::max(latest, late);
          QVERIFY2(late <= tickUs + kLateUs, (std::to_string(late) + " us late: " + list[i].Text()).c_str());
        }
      if (!fromFile.empty())
        qInfo("  latest message %lld us after its tick (a tick is %lld us)", (long long)latest,
              (long long)tickUs);

      // The Stop: each channel of the file is silenced in the log too, not before the song's end.
      for (const TMsg& m : file) {
        if (m.Us < endUs || (m.Status & 0xF0) != 0xB0 || m.D1 != 123) continue;
        const bool silenced = std::any_of(logged.begin(), logged.end(), [&](const TMsg& l) {
          return l.Status == m.Status && l.D1 == 123 && l.Us - offset >= endUs - tickUs;
        });
        QVERIFY2(silenced,
                 ("no All Notes Off at the end on channel " + std::to_string((m.Status & 15) + 1)).c_str());
      }
      // The settings: at tick 0 the values the loaded song sent last, before Play.
      for (const TMsg& m : file) {
        if (m.Us != leadUs || IsNoteMessage(m)) continue;
        const TMsg* last = nullptr;
        for (const TMsg& l : loaded)
          if (l.Status == m.Status && ((m.Status & 0xF0) == 0xC0 || l.D1 == m.D1)) last = &l;
        QVERIFY2(last, ("never sent before Play: " + m.Text()).c_str());
        QCOMPARE(last->Text(), m.Text());
      }
      if (std::string(c.name) == "an empty song") QCOMPARE(qvtest::Header(records), std::string("1, 1, 960"));
    }

    // The dialog starts in the folder of the last export, with the song's name; a name typed
    // without an extension gets one; a cancelled dialog writes nothing.
    std::filesystem::create_directory(dir / "elsewhere");
    auto& dialogs = w.window->dialogs;
    dialogs.files.push_back((dir / "elsewhere" / "take").string());
    w.Form().findChild<QAction*>("MenuExportMidi")->trigger();
    QVERIFY(std::filesystem::exists(dir / "elsewhere" / "take.mid"));
    // The same name typed again: the file that would be written is there, so the program asks;
    // No offers the dialog again (here cancelled), and the file stays as it was.
    const auto before = std::filesystem::last_write_time(dir / "elsewhere" / "take.mid");
    const std::size_t questions = dialogs.shown.size();
    dialogs.files.push_back((dir / "elsewhere" / "take").string());
    dialogs.answers.push_back(TDlgAnswer::No);
    w.Form().findChild<QAction*>("MenuExportMidi")->trigger();
    // The dialog, the question for "take.mid", the dialog again where it was.
    QCOMPARE(dialogs.shown.size(), questions + 3);
    QCOMPARE(dialogs.shown[questions + 1], ReplaceQuestion((dir / "elsewhere" / "take.mid").string()));
    QCOMPARE(dialogs.startFolders.back(), (dir / "elsewhere" / "take.mid").string());
    QVERIFY(std::filesystem::last_write_time(dir / "elsewhere" / "take.mid") == before);
    w.Form().findChild<QAction*>("MenuExportMidi")->trigger();  // cancelled
    QCOMPARE(dialogs.startFolders.back(), (dir / "elsewhere" / "song.mid").string());
    QCOMPARE(dialogs.offeredFilters.back(), std::string("MIDI files (*.mid *.midi)"));
    // Without timed lyrics the karaoke item says what it needs and asks for no file.
    const std::size_t asked = dialogs.startFolders.size();
    w.Form().findChild<QAction*>("MenuExportKaraoke")->trigger();
    QCOMPARE(dialogs.startFolders.size(), asked);
    QVERIFY(dialogs.shown.back().find("timed lyrics") != std::string::npos);

    // With an audio file and its timed lyrics open, the karaoke item writes them.
    const std::string voice = (dir / "voice.wav").string();
    QVERIFY(qvtest::WriteSound(voice, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                               qvtest::Sine(440, 44100, 44100 * 3, 2)));
    const std::vector<TTimingPair> pairs = {{44100, "La "}, {66150, "la "}, {88200, "/lu "}};
    QVERIFY(WriteLinesAtomic(AKarFile(voice),
                             TimingFileLines(HeaderLine(2, 3, 12, 44100 * 3, 1), {"La la", "lu"}, pairs)));
    dialogs.files.push_back(voice);
    w.Form().Track0().SpBtnOpenFile0Click(0);
    QTRY_VERIFY_WITH_TIMEOUT(w.Form().App.Transport.PlayAKar, kLong);
    QTRY_VERIFY_WITH_TIMEOUT(w.Form().Track0Player && w.Form().Track0Player->LengthKnown(), kLong);
    const std::string kar = (dir / "elsewhere" / "voice.kar").string();
    dialogs.files.push_back(kar);
    w.Form().findChild<QAction*>("MenuExportKaraoke")->trigger();
    const auto words = qvtest::Texts(qvtest::ReadBack(kar), 2);
    // The audio file starts with the press, the file's tick 0 two steps later: 240 ticks a step.
    const int interval = ComputeTempo(w.Form().Song.BPMWhole, w.Form().Song.BPMTenths).Interval;
    const auto at = [interval](std::int64_t frames) {
      const double steps = (frames * 1000.0 / 44100 - TExportEventSource::kLeadSteps * interval) / interval;
      return std::to_string(std::llround(steps * 240)) + " ";
    };
    QCOMPARE(words, (std::vector<std::string>{"0 @Tsong", at(44100) + "\\La ", at(66150) + "la ",
                                              at(88200) + "/lu "}));
  }
};

QTEST_MAIN(MidiPlayTest)
#include "midi_play_uitest.moc"

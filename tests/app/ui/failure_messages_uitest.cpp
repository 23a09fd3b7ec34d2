// Failures the user would otherwise not hear of: each is told once, naming the file and saying
// in words what is wrong with it.
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "audio/audio_messages.h"
#include "../../audio/audio_fixtures.h"
#include "project/prop_file.h"
#include "app/ui/form_main.h"
#include "audio/io/embedded_synth.h"
#include "scripted_dialogs.h"
#include "special_files.h"
#include "temp_dir.h"
#include "window_services.h"

using namespace qv;

namespace {

// A sound of frames frames whose header then gives rate as its sample rate.
void WriteWav(const std::filesystem::path& path, int frames, std::optional<std::uint32_t> rate = {}) {
  // The sound written is a real two-channel, 16-bit WAV at 44100 Hz; only its header is falsified
  // afterwards, so the samples themselves stay readable.
  qvtest::WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, qvtest::Sine(1000, 44100, frames, 2));
  if (!rate) return;
  std::string bytes = qvtest::ReadFile(path);
  const std::size_t fmt = bytes.find("fmt ");
  // In a WAV file the rate lies 12 bytes after the start of the "fmt " tag: 4 for the tag, 4 for
  // the chunk size, 2 for the format and 2 for the channels. It is stored low byte first, so 44100
  // (0xAC44) would be 44 AC 00 00.
  for (int i = 0; i < 4; ++i) bytes[fmt + 12 + i] = static_cast<char>((*rate >> (8 * i)) & 0xFF);
  qvtest::WriteFile(path, bytes);
}

// One main window with its own folder and scripted answers. The members are destroyed from last to
// first, so the form goes while the synthesiser, dialogs and folder it works with still exist.
struct Window {
  qvtest::TempDir dir;
  qvtest::ScriptedDialogs dialogs;
  int kills = 0;
  std::unique_ptr<TEmbeddedSynth> synth;
  std::unique_ptr<TFormMain> form;

  // soundFont: device 0's SoundFont, none: the window is told of no synthesiser.
  void Open(std::optional<std::filesystem::path> soundFont = {}) {
    TFormServices s = qvtest::WindowServices(dialogs, dir, kills);
    if (soundFont) {
      synth = std::make_unique<TEmbeddedSynth>(soundFont->string(), TEmbeddedSynth::TLoad::InBackground);
      // No value means that the load is still running. Once it has ended, the load's error is
      // turned into the message for the user.
      s.SynthLoadError = [this]() -> std::optional<std::string> {
        if (!synth->Loaded()) return std::nullopt;
        return qv::SynthMessage(synth->LoadError());
      };
    }
    form = std::make_unique<TFormMain>(std::move(s));
    // An empty string means that the output opened, so no audio hardware is needed and no audio
    // message mixes with the ones counted.
    form->Devices.OpenAudioOutput = [](const std::string&) { return std::string(); };
    form->Devices.OpenAudioOutputLater = nullptr;
    form->show();
    // A failure here returns from Open only: the test is marked failed, but the row that called it
    // goes on.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  }
  // The start-up stages to their end, the settings dialog (of a first run) cancelled.
  void RunStartup() {
    // The limit of eight ticks keeps a stage that never finishes from hanging the test.
    for (int i = 0; i < 8 && form->TimerMess->isActive(); ++i) {
      // Queued before the tick, because a modal dialog keeps the tick from returning; the shot
      // then fires inside the dialog's own event loop.
      QTimer::singleShot(30, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
      });
      form->TimerMessTimer();
    }
  }
  void OpenAudio(const std::filesystem::path& file) {
    // The path is queued before the click, which asks the scripted dialogs for a file.
    dialogs.files.push_back(file.string());
    form->Track0().SpBtnOpenFile0Click(0);
  }
  int Telling(const std::string& what) const {
    int n = 0;
    // Counts messages, not occurrences: one message that holds the text twice adds 1.
    for (const std::string& m : dialogs.shown) n += m.find(what) != std::string::npos;
    return n;
  }
};

}  // namespace

// Each row of the table makes one failure in a fresh window, then the messages shown are searched
// for its file name and its reason.
class FailureMessagesTest : public QObject {
  Q_OBJECT

 private slots:
  void eachFailureIsToldOnceWithItsFileAndReason() {
    struct Row {
      const char* name;
      std::function<void(Window&)> act;
      std::string file;                // as the message names it
      std::vector<std::string> words;  // the reason, and what to do
    } rows[] = {
        {"SoundFont missing",
         [](Window& w) { w.Open(w.dir / "none.sf2"); },
         "none.sf2",
         {"could not be loaded (the file does not exist)", "QUINTAVEL_SOUNDFONT", "device 0"}},
        {"not a SoundFont",
         [](Window& w) {
           qvtest::WriteFile(w.dir / "text.sf2", "this is a text, not a SoundFont");
           w.Open(w.dir / "text.sf2");
         },
         "text.sf2",
         {"(it is not a SoundFont)", "QUINTAVEL_SOUNDFONT"}},
        {"SoundFont a folder",
         [](Window& w) {
           std::filesystem::create_directory(w.dir / "folder.sf2");
           w.Open(w.dir / "folder.sf2");
         },
         "folder.sf2",
         {"(it is not a file)", "QUINTAVEL_SOUNDFONT"}},
        {"properties too large",
         [](Window& w) {
           qvtest::MakeSpecialFile(qvtest::ESpecialFile::Huge, w.dir / "Quintavel4Properties");
           w.Open();
           w.RunStartup();
         },
         "Quintavel4Properties.bad",
         {"(File too large)", "default settings are used"}},
        {"WAV rate 0",
         [](Window& w) {
           // At 44100 Hz, 60000 frames last about 1.4 seconds, so it is the header and not the
           // length that the message must name.
           WriteWav(w.dir / "rate0.wav", 60000, 0);
           w.Open();
           w.OpenAudio(w.dir / "rate0.wav");
         },
         "\"rate0.wav\"",
         {"(its header gives a sample rate of 0 Hz"}},
        {"WAV rate 4294967295",
         [](Window& w) {
           // The largest 32-bit value. Held in a signed 32-bit integer it would read as -1, so the
           // message must show it unsigned.
           WriteWav(w.dir / "rateMax.wav", 60000, 4294967295u);
           w.Open();
           w.OpenAudio(w.dir / "rateMax.wav");
         },
         "\"rateMax.wav\"",
         {"(its header gives a sample rate of 4294967295 Hz"}},
        {"one frame",
         [](Window& w) {
           WriteWav(w.dir / "one.wav", 1);
           w.Open();
           w.OpenAudio(w.dir / "one.wav");
         },
         "\"one.wav\"",
         {"Audio file is too short", "holds 1 sample frame,"}},
    };
    for (const Row& row : rows) {
      Window w;
      // Written before the row acts, so the window does not start as a first run, and a row can
      // still put its own file in this place.
      SavePropFile(w.dir / "Quintavel4Properties", DefaultPropLines());
      row.act(w);
      // A SoundFont's failure is told once its load has ended, while the window runs on.
      QTRY_VERIFY2_WITH_TIMEOUT(w.Telling(row.file) > 0, row.name, 20000);
      QTest::qWait(600);  // time for a second telling, which must not come
      QVERIFY2(w.Telling(row.file) == 1, row.name);
      // Each phrase must stand in exactly one message, so a reason repeated in a second message
      // fails as well.
      for (const std::string& word : row.words)
        QVERIFY2(w.Telling(word) == 1, qPrintable(QString("%1: %2").arg(row.name, word.c_str())));
      // The user must get words about the file, not an internal error or the name of a libsndfile
      // structure.
      QVERIFY2(w.Telling("Internal error") == 0, row.name);
      QVERIFY2(w.Telling("SF_INFO") == 0, row.name);
    }
  }
};

QTEST_MAIN(FailureMessagesTest)
#include "failure_messages_uitest.moc"

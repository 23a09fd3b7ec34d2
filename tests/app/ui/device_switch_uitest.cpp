// Real devices: the Properties dialog moves the sound to a second PulseAudio null sink while the
// song plays, and the synthesiser's note is heard on the new sink's monitor, not on the old one.
#include <QTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_messages.h"
#include "command_output.h"
#include "missing_resource.h"
#include "app/ui/form_main.h"
#include "soundserver/io/audio_devices.h"
#include "audio/io/audio_engine.h"
#include "audio/io/embedded_synth.h"
#include "device_window.h"
#include "midi/io/midi_devices.h"

using namespace qv;

namespace {

// Two sinks of the test's own, so that other tests sounding on the default sink do not count.
constexpr const char* kFirstSink = "qv_switch_first";
constexpr const char* kFirstName = "QuintavelSwitchFirst";
constexpr const char* kSecondSink = "qv_switch_second";
constexpr const char* kSecondName = "QuintavelSwitchSecond";

std::string Run(const std::string& cmd) {
  std::string out = qvtest::CommandOutput(cmd);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A null sink for the length of a test.
class NullSink {
 public:
  NullSink(const char* sink, const char* description) {
    module_ = Run(std::string("pactl load-module module-null-sink sink_name=") + sink +
                  " sink_properties=device.description=" + description + " 2>/dev/null");
  }
  ~NullSink() {
    if (!module_.empty()) Run("pactl unload-module " + module_ + " 2>/dev/null");
  }
  bool Loaded() const { return !module_.empty(); }

 private:
  std::string module_;
};

// Records a sink's monitor for a while; the peak of what came, -1 when nothing could be read.
class Monitor {
 public:
  Monitor(const std::string& sink, double seconds) {
    const std::string cmd = "timeout " + std::to_string(seconds) +
                            " parec --latency-msec=20 --raw --format=s16le --rate=44100 --channels=2 -d " + sink +
                            ".monitor 2>/dev/null";
    pipe_ = ::popen(cmd.c_str(), "r");
    if (pipe_)
      reader_ = std::thread([this] {
        short buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, sizeof(short), 4096, pipe_)) > 0) {
          got_ = true;
          for (std::size_t i = 0; i < n; ++i) peak_ = std::max(peak_, std::fabs(buf[i] / 32768.0));
        }
      });
  }
  double Peak() {
    if (reader_.joinable()) reader_.join();
    if (pipe_) ::pclose(pipe_);
    pipe_ = nullptr;
    return got_ ? peak_ : -1;
  }
  ~Monitor() { Peak(); }

 private:
  FILE* pipe_ = nullptr;
  std::thread reader_;
  double peak_ = 0;
  bool got_ = false;
};

}  // namespace

class DeviceSwitchTest : public QObject {
  Q_OBJECT

 private slots:
  void audioOutputMovesToTheSecondSinkWhilePlaying() {
    if (std::system("pactl info >/dev/null 2>&1") != 0)
      QV_QSKIP_MISSING("no PulseAudio server (source scripts/sound-server.sh)");
    if (std::system("command -v parec >/dev/null 2>&1") != 0) QV_QSKIP_MISSING("parec is not installed");
    NullSink first(kFirstSink, kFirstName), second(kSecondSink, kSecondName);
    if (!first.Loaded() || !second.Loaded()) QV_QSKIP_MISSING("the null sinks could not be loaded");
    const std::vector<std::string> names = AudioOutputNames();
    const auto index = [&names](const char* name) {
      return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    if (index(kFirstName) == int(names.size()) || index(kSecondName) == int(names.size()))
      QV_QSKIP_MISSING("the audio library does not list the sinks by name");

    TEmbeddedSynth synth;
    QCOMPARE(QString::fromStdString(qv::SynthMessage(synth.LoadError())), QString());
    TAudioEngine engine(synth);
    QCOMPARE(QString::fromStdString(qv::EngineErrorText(engine.Start(names.front()))), QString());
    TMidiOutputs midi(TMidiApi::Alsa, &synth);
    qvtest::DeviceWindow window(midi,
                                [names](TFormServices& s) { s.AudioOutputs = [names] { return names; }; });
    TFormMain& form = *window.form;
    form.Devices.OpenAudioOutput = [&engine](const std::string& device) { return qv::EngineErrorText(engine.Start(device)); };
    form.show();
    QVERIFY(qvtest::ApplyChoice(form, "CBoxPlay", index(kFirstName)));
    QCOMPARE(QString::fromStdString(engine.DeviceName()), QString(kFirstName));
    form.Transport().SpBtnPlayClick();
    QVERIFY(form.TimerMain->isActive());

    QVERIFY(qvtest::ApplyChoice(form, "CBoxPlay", index(kSecondName)));
    QVERIFY(form.TimerMain->isActive());  // playing again
    QCOMPARE(QString::fromStdString(engine.DeviceName()), QString(kSecondName));
    QVERIFY(window.dialogs.shown.empty());

    // Starting a capture of a sink's monitor can stall the streams for about a second on a
    // loaded machine: the note sounds only after that, and the captures run long enough.
    Monitor now(kSecondSink, 3.5), before(kFirstSink, 3.5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    form.FMidiOut->SendProgramChange(1, 0);
    form.FMidiOut->SendNoteOn(1, 60, 120);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    form.FMidiOut->SendNoteOff(1, 60, 0);
    const double heard = now.Peak();
    const double left = before.Peak();
    QVERIFY2(heard > 0.01, "the note is not heard on the new sink");
    QVERIFY2(left < 0.001, "the old sink still sounds");

    form.Transport().SpBtnStopClick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the release tail ends
    Monitor after(kSecondSink, 0.6);
    QVERIFY2(after.Peak() < 0.001, "a note hangs after the switch");
    engine.Stop();
  }
};

QTEST_MAIN(DeviceSwitchTest)
#include "device_switch_uitest.moc"

#pragma once
// The main window over the sound server's own devices, with an audio engine of its own, the
// server's watch linked, and a long tone opened on track 0: what the tests of the server's
// faults (a stall, jackd's loss and return) play and measure.
#include <QTest>
#include <functional>
#include <optional>
#include <string>

#include "../../audio/audio_fixtures.h"
#include "app/ui/form_main.h"
#include "app/ui/sound_server_link.h"
#include "audio/io/audio_engine.h"
#include "audio/io/embedded_synth.h"
#include "device_window.h"
#include "midi/io/midi_devices.h"
#include "soundserver/io/audio_devices.h"
#include "temp_dir.h"

namespace qvtest {

struct ServerWindow {
  TempDir files;
  qv::TEmbeddedSynth synth;
  qv::TAudioEngine engine{synth};
  qv::TMidiOutputs midi{qv::TMidiApi::Alsa, &synth};
  DeviceWindow window;
  // Let go before the window: the watch posts its news to the window while it is linked.
  std::optional<qv::TSoundServerLink> link;
  std::string tone;

  // more: the test's own changes to the window's services; soundFont: the synthesiser's (none:
  // it sounds nothing, and loads at once).
  explicit ServerWindow(const std::function<void(qv::TFormServices&)>& more = {},
                        const std::string& soundFont = "")
      : synth(soundFont),
        window(midi,
               [&](qv::TFormServices& s) {
                 s.AudioOutputs = [] { return qv::AudioOutputNames(); };
                 s.AudioInputs = [] { return qv::AudioInputNames(); };
                 s.AudioGraph = &engine;
                 if (more) more(s);
               }),
        link(std::in_place, *window.form) {
    Form().Devices.AudioOutputAlive = [this] { return engine.Running() && !engine.StreamFailed(); };
    Form().show();
    Form().TimerMess->stop();
    constexpr int kToneRate = 44100;
    tone = (files / "tone.wav").string();
    QVERIFY(WriteSound(tone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kToneRate, 2, Sine(440, kToneRate, 120 * kToneRate, 2, 0.3f)));
    window.dialogs.files.push_back(tone);
    Form().Track0().SpBtnOpenFile0Click(0);
    // The stream opens on the engine's thread: a fault the test brings about finds it open. (A
    // server that stops answering while a client of the sound library connects to it aborts the
    // program half a minute later, inside the library.)
    QTRY_VERIFY_WITH_TIMEOUT(engine.Running() && !engine.Switching(), 15000);
  }
  ~ServerWindow() {
    if (window.form) window.form->Transport().HaltSequencer();
    link.reset();
    window.form.reset();
    engine.Stop();
  }
  ServerWindow(const ServerWindow&) = delete;
  ServerWindow& operator=(const ServerWindow&) = delete;
  qv::TFormMain& Form() { return *window.form; }
};

}  // namespace qvtest

#pragma once
// One run of the program on the sound server the process reaches: a window over the server's
// devices (listed with the server's names, as the program lists them) with a properties file of
// the test's, the engine's stream and the server watch; and what the server tells of the
// program's streams and of its lists.
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "project/prop_file.h"
#include "app/ui/form_main.h"
#include "app/ui/secondary_windows.h"
#include "audio/io/audio_engine.h"
#include "audio/io/embedded_synth.h"
#include "soundserver/io/audio_devices.h"
#include "app/ui/sound_server_link.h"
#include "command_output.h"
#include "device_window.h"

namespace qvtest {

using Names = std::vector<std::string>;

inline int IndexOf(const Names& names, const std::string& name) {
  const auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

struct ServerWindowRun {
  qv::TEmbeddedSynth synth{""};
  qv::TAudioEngine engine{synth};
  qv::TMidiOutputs midi{qv::TMidiApi::Alsa, &synth};
  DeviceWindow window;
  // Let go before the window: the watch posts its news to the window while it is linked.
  std::optional<qv::TSoundServerLink> link;

  explicit ServerWindowRun(const std::filesystem::path& props)
      : window(midi,
               [&](qv::TFormServices& s) {
                 s.AudioOutputs = [] { return qv::AudioOutputNames(); };
                 s.AudioInputs = [] { return qv::AudioInputNames(); };
                 s.AudioDeviceList = [](bool output) { return qv::AudioDeviceListing(output); };
                 s.AudioGraph = &engine;
                 s.PropertiesFile = props;
               }),
        link(std::in_place, *window.form) {
    window.form->Devices.AudioOutputAlive = [this] { return engine.Running() && !engine.StreamFailed(); };
    window.form->show();
    window.form->TimerMess->stop();  // no start-up stages
  }
  ~ServerWindowRun() {
    link.reset();
    window.form.reset();
    engine.Stop();
  }
  qv::TFormMain& Form() { return *window.form; }
  QString Playing() { return Form().Ctl<QComboBox>("CBoxPlay")->currentText(); }
  QString Recording() { return Form().Ctl<QComboBox>("CBoxRec")->currentText(); }
  QString Status() { return Form().Ctl<QLabel>("PanelMess")->text(); }
  qv::TPropLines Quit() {  // the first pass of closing writes the file
    Form().WritePropFile();
    return qv::LoadPropFile(Form().Services().PropertiesFile).Lines;
  }
};

// The sources that the program's recording streams hear, by the sources' names.
inline Names SourcesHeardFrom() {
  std::map<std::string, std::string> names;  // index -> name
  std::istringstream sources(CommandOutput("pactl list short sources 2>/dev/null"));
  for (std::string i, name, rest; sources >> i >> name && std::getline(sources, rest);) names[i] = name;
  Names heard;
  std::istringstream outputs(CommandOutput("pactl list short source-outputs 2>/dev/null"));
  for (std::string i, source, rest; outputs >> i >> source && std::getline(outputs, rest);)
    if (rest.find("protocol-native") != std::string::npos)
      heard.push_back(names.count(source) ? names[source] : source);
  return heard;
}

// What the Properties dialog shows as the play device, opened and closed again.
inline QString PropertiesShows(qv::TFormMain& form) {
  form.FormProp->open();
  const QString shown = form.FormProp->findChild<QComboBox*>("CBoxPlay")->currentText();
  QTest::mouseClick(form.FormProp->findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
  return shown;
}

// Waits until the latest listing holds (or no longer holds) the name.
inline bool Listed(const std::string& name, bool listed = true) {
  return QTest::qWaitFor([&] { return (IndexOf(qv::AudioOutputNames(), name) >= 0) == listed; }, 10000);
}

// Waits until the listing puts the sink first: the server's news of its default has come.
inline bool DefaultListedFirst(const char* name) {
  return QTest::qWaitFor(
      [name] { return !qv::AudioOutputNames().empty() && qv::AudioOutputNames()[0] == name; }, 10000);
}

}  // namespace qvtest

#pragma once
// What a window test gives the main window: scripted dialogs, null audio and MIDI devices by
// name, a counted KillTask and a properties file in the test's own folder. Tests set MidiOut
// (and anything else they need) on the result.
#include <QCoreApplication>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ui/form_main.h"
#include "scripted_dialogs.h"
#include "temp_dir.h"

namespace qvtest {

inline qv::TFormServices WindowServices(ScriptedDialogs& dialogs, const TempDir& dir, int& kills) {
  qv::TFormServices s;
  s.Args = {"quintavel"};
  s.Executable = std::filesystem::path(QCoreApplication::applicationFilePath().toStdString());
  s.Dialogs = &dialogs;
  s.AudioOutputs = [] { return std::vector<std::string>{"Null Output"}; };
  s.AudioInputs = [] { return std::vector<std::string>{"Null Input"}; };
  s.MidiOutputs = [] { return std::vector<std::string>{"Synthesiser"}; };
  s.KillTask = [&kills] { ++kills; };
  s.PropertiesFile = dir / "Quintavel4Properties";
  return s;
}

}  // namespace qvtest

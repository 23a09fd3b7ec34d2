// Takes the quick-start guide's pictures from the program's own window, built from the real
// widgets on the offscreen platform with the demo song open, so the guide never shows a window
// that no longer exists. Usage: quintavel_grab_guide_pictures DEMO.qvy OUTDIR
#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "project/prop_file.h"
#include "app/ui/form_main.h"
#include "app/ui/form_prop.h"
#include "platform/dialogs.h"

namespace {

// Nothing here answers a question: a message the demo's loading shows is printed instead.
class TSilentDialogs : public qv::IDialogs {
public:
  void ShowMessage(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
  qv::TDlgAnswer Confirm(const std::string& text, qv::TDlgButtons) override {
    std::fprintf(stderr, "question: %s\n", text.c_str());
    return qv::TDlgAnswer::No;
  }
  std::string OpenFile(const std::string&, const std::string&, const std::string&) override { return {}; }
  std::string SaveFile(const std::string&, const std::string&, const std::string&) override { return {}; }
};

void Settle() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

bool Save(QWidget* w, const QString& folder, const char* name) {
  if (!w || !w->grab().save(folder + "/" + name)) {
    std::fprintf(stderr, "cannot write %s\n", name);
    return false;
  }
  return true;
}

// A laptop's screen: the window is laid out as a new user sees it maximised there.
std::string ScreenConfig(const QString& folder) {
  const std::string path = (folder + "/screen.json").toStdString();
  std::ofstream(path) << "{\"windowFrameMargins\": false, \"screens\": [{\"name\": \"laptop\", \"x\": 0, "
                         "\"y\": 0, \"width\": 1366, \"height\": 768, \"logicalDpi\": 96, "
                         "\"logicalBaseDpi\": 96, \"dpr\": 1}]}";
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DEMO.qvy OUTDIR\n", argv[0]);
    return 2;
  }
  QTemporaryDir home;
  std::string platform = "offscreen:configfile=" + ScreenConfig(home.path());
  std::vector<char*> args{argv[0], const_cast<char*>("-platform"), platform.data()};
  int n = static_cast<int>(args.size());
  QApplication app(n, args.data());
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  const QString out = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(out);

  TSilentDialogs dialogs;
  qv::TFormServices s;
  s.Args = {"quintavel"};
  s.Executable = QCoreApplication::applicationFilePath().toStdString();  // beside the program
  s.Dialogs = &dialogs;
  s.AudioOutputs = [] { return std::vector<std::string>{"Built-in Audio Analog Stereo"}; };
  s.AudioInputs = [] { return std::vector<std::string>{"Built-in Audio Analog Stereo"}; };
  s.MidiOutputs = [] { return std::vector<std::string>{"Synthesiser"}; };
  s.KillTask = [] {};
  s.PropertiesFile = (home.path() + "/Quintavel4Properties").toStdString();
  qv::SavePropFile(s.PropertiesFile, qv::DefaultPropLines());  // no first-run questions

  qv::TFormMain form(std::move(s));
  form.showMaximized();
  form.TimerMess->stop();  // the start-up stages would ask about the demo
  Settle();
  form.Project().LoadProj(argv[1]);
  Settle();

  bool ok = Save(&form, out, "main-window.png") && Save(form.Ctl<QFrame>("PanelMidi"), out, "midi-panel.png") &&
            Save(form.Ctl<QFrame>("PanelMainP"), out, "audio-panel.png") &&
            Save(form.Ctl<QFrame>("PanelControls"), out, "transport-panel.png");
  form.FormProp->show();
  Settle();
  ok = ok && Save(form.FormProp, out, "properties.png");
  form.FormProp->close();
  if (auto* item = form.findChild<QAction*>("MenuExportAudio")) item->trigger();
  Settle();
  auto* exportDialog = form.findChild<QDialog*>("FormExportAudio");
  ok = ok && exportDialog && Save(exportDialog, out, "export-audio.png");
  if (exportDialog) exportDialog->close();
  return ok ? 0 : 1;
}

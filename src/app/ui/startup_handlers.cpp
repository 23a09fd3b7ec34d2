// Start-up: window creation, the first show and the timed stages.
#include <QComboBox>
#include <QEvent>
#include <QListWidget>
#include <QTimer>
#include <chrono>

#include "soundserver/device_choice.h"
#include "app/startup.h"
#include "app/ui/form_desktop.h"
#include "app/ui/form_main.h"
#include "app/ui/sync_host.h"
#include "app/ui/prop_staging.h"
#include "soundserver/ui/audio_devices_part.h"
#include "audio/ui/track0_part.h"
#include "edit/ui/track_rows_part.h"
#include "lyrics/ui/lyrics_part.h"
#include "midi/ui/channel_part.h"
#include "midi/ui/midi_devices_part.h"
#include "record/ui/record_part.h"
#include "sequencer/ui/transport_part.h"
#include "app/ui/secondary_windows.h"
#include "window/ui/widgets.h"
#include "project/undo_files.h"
#include "midi/device_change.h"
#include "platform/folders.h"
#include "project/io/demo_install.h"

namespace qv {
namespace {

void FillList(QComboBox* box, const std::vector<std::string>& names) {
  box->clear();
  for (const auto& n : names) box->addItem(QString::fromStdString(n));
  SelectQuietly(box, names.empty() ? -1 : 0);
}

std::string LongPath(const std::string& p) { return ExtractLongPathName(p); }

class TStartupHost : public IStartupHost {
public:
  explicit TStartupHost(TFormMain& f) : f_(f) {}
  IDialogs& Dialogs() override { return f_.Dialogs(); }
  bool HasAudioOutput() override { return f_.AudioDevices().HasPlayDevice(); }
  bool AwaitingSoundServer() override { return f_.AudioDevices().AwaitingSoundServer(); }
  void EndForMissingAudioDevice() override { f_.AudioDevices().CBoxPlayChange(); }
  // The staged apply after the dialog counts too: the next stage waits for its end.
  bool PropertiesVisible() override { return f_.FormProp->isVisible() || f_.PropApply().Running(); }
  void ShowPropertiesDialog() override { f_.PropApply().SpBtnPropClick(); }
  void ResetSongWithDemo() override {
    InstallDemoProject(f_.App.Files.sAppDir, PublicDir());
    f_.Project().SpBtnResetSetClick();
  }
  void ScrollKeyboardTo(int position) override { f_.Channels().ScrollKeyboardTo(position); }
  void SetMaximized(bool maximized) override {
    if (maximized) f_.showMaximized();
  }
  void WriteFirstUndoSnapshot() override {
    f_.App.Undo.WritingUndoProj = false;
    // A snapshot records the song, it changes nothing: the demo just loaded stays unchanged.
    const bool changed = f_.App.ProjChange;
    f_.Project().WriteSnapshot(true);
    f_.App.ProjChange = changed;
  }
  bool FileExists(const std::string& path) override {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
  }
  void OpenStartProject(const std::string&) override {  // sNewProjName is set
    f_.Project().LoadProj();
    f_.Desktop().ShowProjectTitle();  // named at once, not at the title's next tick
  }
  void StopStartupTimer() override { f_.TimerMess->stop(); }

private:
  TFormMain& f_;
};

}  // namespace

void TFormMain::FormCreate() {
  std::vector<std::string> args = services_.Args;
  if (args.empty()) args.push_back(services_.Executable.string());
  const std::filesystem::path exe = services_.Executable.empty() ? ExecutablePath(args[0].c_str())
                                                                 : services_.Executable;
  App.Files.sAppDir = ProgramDir(exe).string();
  App.Files.sAppName = exe.filename().string();
  App.Files.sTempDir = PrivateTempDir().string();
  std::error_code ec;
  if (!std::filesystem::is_directory(App.Files.sAppDir, ec) || !std::filesystem::is_directory(App.Files.sTempDir, ec))
    Dialogs().ShowMessage("Error loading program file!");
  const TStartFile start = ParseCommandLine(args, &LongPath);
  App.Files.sStrtFileName = start.sStrtFileName;
  App.LoadStartFile = start.LoadStartFile;
  CreatePublicFolders();

  if (!AudioDevices().FillStartList()) return;  // no play device: the first tick ends

  App.FChannel = 1;
  FMidiOut = services_.MidiOut ? services_.MidiOut(0) : nullptr;
  Channels().InitKeyboard();
  App.Undo.WritingUndoProj = true;
  FillList(MidiDevices().CBoxMOut(), services_.MidiOutputs ? services_.MidiOutputs() : std::vector<std::string>{});
  auto* inputs = MidiDevices().CheckBoxMIn();
  for (const auto& name : services_.MidiInputs ? services_.MidiInputs() : std::vector<std::string>{}) {
    auto* item = new QListWidgetItem(QString::fromStdString(name), inputs);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  if (inputs->count() > 0) inputs->setCurrentRow(0);
  FillList(Record().CBoxRec(), services_.AudioInputs ? services_.AudioInputs() : std::vector<std::string>{});
  App.FrmMainReady = true;
}

void TFormMain::FormShow() {
  if (!AudioDevices().HasPlayDevice() && !AudioDevices().AwaitingSoundServer()) {
    // The properties file is kept: the user's settings survive a missing sound device.
    TimerMess->start();
    return;
  }
  DeleteStaleSnapshots();
  TimerMain->stop();
  const TPropLoad load = LoadPropFile(services_.PropertiesFile);
  PropLines = load.Lines;
  App.ChooseProp = load.ChooseProp;
  App.LoadDemo = App.LoadDemo || load.LoadDemo;
  App.PropFileKept = load.Kept;
  App.PropReadError = load.ReadError;
  App.PropMovedTo = load.MovedTo;
  if (!ReadPropSettings(PropLines).Maximized) FitNormalStart();  // stage 3 maximises the others
  ApplyProperties();
  Transport().ApplyTempo();
  SendChannelSettings();
  Tracks().RefreshTrackChannels();
  App.Progress = false;
  App.ProjChange = false;
  TimerMess->start();
  if (AudioDevices().AwaitingSoundServer()) Dialogs().ShowNotice(kSoundServerAway);
  ShowStatePictures();  // the toggles the properties just set
  Channels().FocusPan();
}

bool TFormMain::event(QEvent* event) {
  if (event->type() == QEvent::Paint && !painted_) {
    painted_ = true;
    QTimer::singleShot(0, this, &TFormMain::AfterFirstPaint);
  }
  return QMainWindow::event(event);
}

void TFormMain::AfterFirstPaint() {
  ShowTransportPictures();
  AudioDevices().OpenPendingStream();
  if (services_.FirstPainted) services_.FirstPainted();
  Channels().WatchSynthLoad(services_.SynthLoadError);
  // A project named on the command line opens as soon as the window stands: the start-up
  // stages' first tick at once, not a second after the show.
  if (App.LoadStartFile && TimerMess->isActive() && TimerMessStage == 0) {
    TimerMess->start();  // the next tick a second from now
    TimerMessTimer();
  }
}

void TFormMain::DeleteStaleSnapshots() { DeleteUndoSnapshots(App.Files.sTempDir, 0, 999); }

void TFormMain::ApplyProperties() {
  const TPropSettings s = ReadPropSettings(PropLines);
  if (MidiDevices().SelectMidiOut(s.MidiOut)) {
    if (services_.MidiOut) FMidiOut = services_.MidiOut(s.MidiOut);
    MidiDevices().UseMidiOut(s.MidiOut);
  }
  MidiDevices().ShowInputTicks(s.MidiInTicked);
  for (int c = 0; c < kChannels; ++c) Song.Channels[c] = s.Channels[c];
  MidiDevices().SelectGroupAndInstrument(s.Group, s.Instr);
  Channels().ShowKeyboardChannel(s.KeyboardChannel);
  Record().ShowFormat(s.SampleRateIndex, s.BitsIndex, s.BufferIndex);
  AudioDevices().ShowSettings(s);
  Record().Rec.FilterIndex = s.RecFileType;
  Channels().ShowSettings(s);
  Lyrics().ShowSettings(s);
  Track0().ShowSettings(s);
  Tracks().ShowVolumes(s);
  Record().ShowLevel(s.RecVolPos);
  Transport().ShowSettings(s);
  Sync().Apply(s.Sync);
  Song.DrumBalPos = 63;
  Song.Channels[9].Pan = 63;
  App.FChannel = s.KeyboardChannel;
}

void TFormMain::SendChannelSettings() {
  if (FMidiOut) qv::SendChannelSettings(*FMidiOut, Song.Channels);
}

void TFormMain::TimerMessTimer() {
  TStartupHost host(*this);
  TimerMessTick(TimerMessStage, App, PropLines, host);
}

TPropSettings TFormMain::LiveSettings() const {
  TPropSettings s;
  midiDevices_->KeepSettings(s);
  channels_->KeepSettings(s);
  record_->KeepSettings(s);
  audioDevices_->KeepSettings(s);
  s.Maximized = isMaximized();
  s.Channels = Song.Channels;
  lyrics_->KeepSettings(s);
  track0_->KeepSettings(s);
  tracks_->KeepSettings(s);
  s.Sync = sync_->Hub().Settings();
  return s;
}

void TFormMain::WritePropFile() {
  TPropSettings settings = LiveSettings();
  AudioDevices().KeepFileIndices(settings);  // each index as the latest listing has the chosen device
  PropLines = BuildPropLines(settings);
  // A file that could not be read holds settings this run never saw: it is not written over.
  std::string reason;
  if (!App.PropFileKept && !SavePropFile(services_.PropertiesFile, PropLines, &reason))
    Dialogs().ShowMessage(PropSaveFailedMessage(services_.PropertiesFile, reason));
  if (App.PropPlaying) {
    App.PropPlaying = false;
    Transport().SpBtnPlayClick();  // on a reopened stream, once it plays
  }
}

}  // namespace qv

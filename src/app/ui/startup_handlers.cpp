// Start-up: window creation, the first show and the timed stages.
#include <QComboBox>
#include <QEvent>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <chrono>

#include "app/device_choice.h"
#include "app/startup.h"
#include "app/ui/form_main.h"
#include "edit/ui/track_rows_part.h"
#include "midi/ui/midi_devices_part.h"
#include "record/ui/record_part.h"
#include "app/ui/secondary_windows.h"
#include "window/ui/widgets.h"
#include "app/undo_files.h"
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
  bool HasAudioOutput() override { return f_.Ctl<QComboBox>("CBoxPlay")->currentIndex() >= 0; }
  bool AwaitingSoundServer() override { return f_.AwaitingSoundServer(); }
  void EndForMissingAudioDevice() override { f_.CBoxPlayChange(); }
  // The staged apply after the dialog counts too: the next stage waits for its end.
  bool PropertiesVisible() override { return f_.FormProp->isVisible() || f_.TimerProp->isActive(); }
  void ShowPropertiesDialog() override { f_.SpBtnPropClick(); }
  void ResetSongWithDemo() override {
    InstallDemoProject(f_.App.Files.sAppDir, PublicDir());
    f_.Project().SpBtnResetSetClick();
  }
  void ScrollKeyboardTo(int position) override {
    f_.Ctl<QScrollArea>("ScrollBoxKeys")->horizontalScrollBar()->setValue(position);
  }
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
    f_.ShowProjectTitle();  // named at once, not at the title's next tick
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

  FillList(Ctl<QComboBox>("CBoxPlay"), services_.AudioOutputs ? services_.AudioOutputs() : std::vector<std::string>{});
  if (Ctl<QComboBox>("CBoxPlay")->count() == 0) {
    // A server that does not answer is no machine without devices: the window waits for it.
    if (!services_.AudioListingAnswered || services_.AudioListingAnswered()) return;  // the first tick ends
    audioDevices_.ListsPending = true;
  }

  App.FChannel = 1;
  FMidiOut = services_.MidiOut ? services_.MidiOut(0) : nullptr;
  Channels().InitKeyboard();
  App.Undo.WritingUndoProj = true;
  FillList(Ctl<QComboBox>("CBoxMOut"), services_.MidiOutputs ? services_.MidiOutputs() : std::vector<std::string>{});
  auto* inputs = Ctl<QListWidget>("CheckBoxMIn");
  for (const auto& name : services_.MidiInputs ? services_.MidiInputs() : std::vector<std::string>{}) {
    auto* item = new QListWidgetItem(QString::fromStdString(name), inputs);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  if (inputs->count() > 0) inputs->setCurrentRow(0);
  FillList(Ctl<QComboBox>("CBoxRec"), services_.AudioInputs ? services_.AudioInputs() : std::vector<std::string>{});
  App.FrmMainReady = true;
}

void TFormMain::FormShow() {
  if (Ctl<QComboBox>("CBoxPlay")->currentIndex() < 0 && !audioDevices_.ListsPending) {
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
  if (audioDevices_.ListsPending) Dialogs().ShowNotice(kSoundServerAway);
  ShowStatePictures();  // the toggles the properties just set
  Ctl<QSlider>("TrackBarMPan")->setFocus();
}

bool TFormMain::event(QEvent* event) {
  if (event->type() == QEvent::Paint && !firstPaint_.Painted) {
    firstPaint_.Painted = true;
    QTimer::singleShot(0, this, &TFormMain::AfterFirstPaint);
  }
  return QMainWindow::event(event);
}

void TFormMain::AfterFirstPaint() {
  ShowTransportPictures();
  OpenPendingStream();
  if (services_.FirstPainted) services_.FirstPainted();
  Channels().WatchSynthLoad(services_.SynthLoadError);
  // A project named on the command line opens as soon as the window stands: the start-up
  // stages' first tick at once, not a second after the show.
  if (App.LoadStartFile && TimerMess->isActive() && TimerMessStage == 0) {
    TimerMess->start();  // the next tick a second from now
    TimerMessTimer();
  }
}

void TFormMain::OpenPendingStream() {
  if (firstPaint_.StreamOpenPending) CBoxPlayChange();
}

void TFormMain::DeleteStaleSnapshots() { DeleteUndoSnapshots(App.Files.sTempDir, 0, 999); }

void TFormMain::ApplyProperties() {
  const TPropSettings s = ReadPropSettings(PropLines);
  auto* mout = Ctl<QComboBox>("CBoxMOut");
  if (s.MidiOut >= 0 && s.MidiOut < mout->count()) {
    SelectQuietly(mout, s.MidiOut);
    if (services_.MidiOut) FMidiOut = services_.MidiOut(s.MidiOut);
    MidiDevices().UseMidiOut(s.MidiOut);
  }
  auto* inputs = Ctl<QListWidget>("CheckBoxMIn");
  if (inputs->count() >= 1 && inputs->count() <= 20)
    for (int i = inputs->count() - 1; i >= 0; --i)
      inputs->item(i)->setCheckState(s.MidiInTicked[i] ? Qt::Checked : Qt::Unchecked);
  MidiDevices().CheckBoxMInClickCheck();
  for (int c = 0; c < kChannels; ++c) Song.Channels[c] = s.Channels[c];
  if (s.Group < Ctl<QComboBox>("CBoxGroup")->count()) SelectQuietly(Ctl<QComboBox>("CBoxGroup"), s.Group);
  if (s.Instr < Ctl<QComboBox>("CBoxMInstr")->count()) SelectQuietly(Ctl<QComboBox>("CBoxMInstr"), s.Instr);
  // The channel switch refreshes every channel button from the settings just read.
  if (auto* spin = Ctl<QSpinBox>("SpinEditCh"); spin->value() == s.KeyboardChannel) {
    Channels().SpinEditChChange();
  } else {
    spin->setValue(s.KeyboardChannel);
  }
  SelectQuietly(Ctl<QComboBox>("CBoxSRate"), s.SampleRateIndex);
  SelectQuietly(Ctl<QComboBox>("CBoxBits"), s.BitsIndex);
  SelectQuietly(Ctl<QComboBox>("CBoxBuffer"), s.BufferIndex);
  Record().CBoxSRateChange();
  Record().CBoxBitsChange();
  Record().CBoxBufferChange();
  // The device chosen where it is listed (by the server's name, then by the name shown), the
  // desktop's default when it is gone, which the status line tells; a file without names keeps
  // its index, "0" the default.
  std::string missing;
  const auto choose = [this, &missing](const char* name, bool output, int index, const TDeviceChoice& kept,
                                       TDeviceChoice& choice) {
    auto* box = Ctl<QComboBox>(name);
    if (const TDeviceListing listed = ListedAudio(output); !listed.empty()) FillDeviceList(*box, listed);
    const TDeviceListing shown = ShownDevices(*box);
    SelectQuietly(box, DeviceChoiceIndex(shown, index, kept));
    choice = kept.IsDefault() ? DeviceChoiceAt(shown, box->currentIndex(), shown) : DeviceChoiceFor(shown, index, kept);
    if (!kept.IsDefault() && FindDeviceChoice(shown, index, kept) < 0 && box->currentIndex() >= 0)
      missing += (missing.empty() ? "" : " ") + DeviceChangeMessage(output, TDeviceChange::Missing,
                                                                    box->currentText().toStdString(), kept.Name);
  };
  choose("CBoxPlay", true, s.PlayDevice, {s.PlayDeviceName, s.PlayDeviceId}, audioDevices_.PlayChoice);
  choose("CBoxRec", false, s.RecDevice, {s.RecDeviceName, s.RecDeviceId}, audioDevices_.RecChoice);
  if (!missing.empty()) TellDeviceChange(missing, true);
  Record().CBoxRecChange();
  Record().Rec.FilterIndex = s.RecFileType;
  // The stream opens on the device the properties name just after the window's first paint:
  // connecting to the sound server took a good part of the start.
  firstPaint_.StreamOpenPending = true;
  Ctl<QSlider>("TrackBarASync")->setValue(s.ASyncPos);
  Ctl<QSpinBox>("UpDBPM1")->setValue(s.BPMWhole);
  Ctl<QSpinBox>("UpDBPM2")->setValue(s.BPMTenths);
  Song.BPMWhole = s.BPMWhole;
  Song.BPMTenths = s.BPMTenths;
  Ctl<QToolButton>("SpBtnVelocity")->setChecked(s.Velocity);
  Ctl<QToolButton>("SpBtnChSelect")->setChecked(s.ChSelect);
  for (int ch = 1; ch <= kChannels; ++ch) Ctl<QToolButton>(QString("SpBtnCh%1").arg(ch).toLatin1())->setEnabled(!s.ChSelect);
  Ctl<QSlider>("TrackBarMVol")->setValue(s.MVolPos);
  Ctl<QSlider>("TrackBarMPan")->setValue(s.MPanPos);
  Ctl<QSlider>("TrackBarMMod")->setValue(s.MModPos);
  Ctl<QComboBox>("ComboBoxATxt")->setCurrentIndex(s.LyricsFontIndex);
  Song.LyricsColor = s.LyricsColor;
  Song.LyricsFontIndex = s.LyricsFontIndex;
  Ctl<QSlider>("TrackBarVol0")->setValue(s.Vol0Pos);
  Song.Track0.VolumePos = s.Vol0Pos;
  for (int t = 1; t <= kTracks; ++t) {
    Ctl<QSlider>(QString("TrackBarVol%1").arg(t).toLatin1())->setValue(s.TrackVolPos[t - 1]);
    if (IsNoteTrack(t)) Song.Note(t).VolumePos = s.TrackVolPos[t - 1]; else Song.Beat(t).VolumePos = s.TrackVolPos[t - 1];
  }
  Ctl<QSlider>("TrackBarRecVol")->setValue(s.RecVolPos);
  Song.RecVolPos = s.RecVolPos;
  for (int b = 0; b < 10; ++b) {
    Ctl<QSlider>(QString("TrackBar%1").arg(b + 1).toLatin1())->setValue(s.EqPos[b]);
    Song.EqPos[b] = s.EqPos[b];
  }
  Song.RepeatCount = s.RepeatCount;
  Ctl<QToolButton>("SpBtnRpt")->setText(s.RepeatCount ? QString("     %1x").arg(s.RepeatCount) : QString("   Repeat"));
  Song.StopDelay = s.StopDelay;
  Ctl<QToolButton>("SpBtnDly")->setText(QString("     %1s").arg(s.StopDelay));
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
  auto* inputs = Ctl<QListWidget>("CheckBoxMIn");
  for (int i = 0; i < inputs->count(); ++i) s.MidiInTicked.push_back(inputs->item(i)->checkState() == Qt::Checked);
  s.MidiOut = Ctl<QComboBox>("CBoxMOut")->currentIndex();
  s.Group = Ctl<QComboBox>("CBoxGroup")->currentIndex();
  s.Instr = Ctl<QComboBox>("CBoxMInstr")->currentIndex();
  s.KeyboardChannel = Ctl<QSpinBox>("SpinEditCh")->value();
  s.SampleRateIndex = Ctl<QComboBox>("CBoxSRate")->currentIndex();
  s.BitsIndex = Ctl<QComboBox>("CBoxBits")->currentIndex();
  s.BufferIndex = Ctl<QComboBox>("CBoxBuffer")->currentIndex();
  s.PlayDevice = Ctl<QComboBox>("CBoxPlay")->currentIndex();
  s.RecDevice = Ctl<QComboBox>("CBoxRec")->currentIndex();
  s.PlayDeviceName = audioDevices_.PlayChoice.Name;
  s.PlayDeviceId = audioDevices_.PlayChoice.Id;
  s.RecDeviceName = audioDevices_.RecChoice.Name;
  s.RecDeviceId = audioDevices_.RecChoice.Id;
  s.RecFileType = Record().Rec.FilterIndex;
  s.Maximized = isMaximized();
  s.ASyncPos = Ctl<QSlider>("TrackBarASync")->value();
  s.Channels = Song.Channels;
  s.MVolPos = Ctl<QSlider>("TrackBarMVol")->value();
  s.MPanPos = Ctl<QSlider>("TrackBarMPan")->value();
  s.MModPos = Ctl<QSlider>("TrackBarMMod")->value();
  s.LyricsColor = Song.LyricsColor;
  s.LyricsFontIndex = Ctl<QComboBox>("ComboBoxATxt")->currentIndex();
  s.Vol0Pos = Ctl<QSlider>("TrackBarVol0")->value();
  for (int t = 1; t <= kTracks; ++t) s.TrackVolPos[t - 1] = Ctl<QSlider>(QString("TrackBarVol%1").arg(t).toLatin1())->value();
  s.RecVolPos = Ctl<QSlider>("TrackBarRecVol")->value();
  for (int b = 0; b < 10; ++b) s.EqPos[b] = Ctl<QSlider>(QString("TrackBar%1").arg(b + 1).toLatin1())->value();
  return s;
}

void TFormMain::WritePropFile() {
  TPropSettings settings = LiveSettings();
  // Each index as the latest listing has the chosen device: the lists shown may be older than
  // the desktop's present default.
  settings.PlayDevice = DeviceChoiceFileIndex(ListedAudio(true), audioDevices_.PlayChoice, settings.PlayDevice);
  settings.RecDevice = DeviceChoiceFileIndex(ListedAudio(false), audioDevices_.RecChoice, settings.RecDevice);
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

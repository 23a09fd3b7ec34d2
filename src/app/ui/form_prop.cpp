/*
 * Each time the dialog is shown, it is refilled from the main window's controls, and the sixteen
 * channel programs are copied from the song. While it is open, a channel, group or instrument
 * choice goes through small handlers that keep the group list, the instrument list and
 * iTempChInstr in step, and a choice sounds at once through FMidiOut. OK compares the dialog with
 * the live settings, then either just writes the properties file or commits the programs and
 * starts the apply. Cancel walks the channels and sends the committed program wherever the preview
 * differs. The song's programs are read and written under SongLock.
 */
#include "app/ui/form_prop.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <mutex>

#include "app/ui/form_main.h"
#include "audio/output_latency.h"
#include "app/ui/prop_staging.h"
#include "app/ui/sync_host.h"
#include "sync/ui/sync_prop_part.h"
#include "soundserver/ui/audio_devices_part.h"
#include "app/ui/secondary_windows.h"
#include "window/ui/accessible.h"
#include "window/ui/widgets.h"
#include "app/ui/form_guarded.h"
#include "midi/ui/channel_part.h"
#include "midi/ui/midi_devices_part.h"
#include "record/ui/record_part.h"
#include "record/record_rules.h"
#include "song/note_names.h"
#include "song/song_lock.h"

namespace qv {
namespace {

QStringList Strings(const auto& list) {
  QStringList out;
  for (const auto& s : list) out << QString::fromStdString(s);
  return out;
}

// The target's signals stay blocked while its list is rebuilt, so no handler sees a half-filled
// list. Adding the first item makes Qt select it; the index set last puts the source's choice
// back, including -1 for no selection.
void CopyItems(QComboBox* to, const QComboBox* from) {
  const QSignalBlocker block(to);
  to->clear();
  for (int i = 0; i < from->count(); ++i) to->addItem(from->itemText(i));
  to->setCurrentIndex(from->currentIndex());
}

// Channel 10 gets a single entry in place of the instrument groups. In the other case the list is
// left on its first group, so the caller has to select the group that fits the program.
void FillGroups(QComboBox* group, bool channel10) {
  const QSignalBlocker block(group);
  group->clear();
  if (channel10) {
    group->addItem(kCh10Percussion);
    group->setCurrentIndex(0);
  } else {
    group->addItems(Strings(InstrumentGroups()));
  }
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);  // Enter presses no button
  return b;
}

}  // namespace

TFormProp::TFormProp(TFormMain* main) : QDialog(main), main_(main) {
  setObjectName("FormProp");
  setWindowTitle("Properties");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  auto* midi = new QGroupBox("MidiProperties", this);
  midi->setObjectName("GroupBoxMidi");
  auto* ml = new QFormLayout(midi);
  midiIn_ = Named<QListWidget>(midi, "CheckBoxMIn");
  midiIn_->setMaximumHeight(90);
  midiOut_ = Named<QComboBox>(midi, "CBoxMOut");
  group_ = ComboBox(midi, "CBoxGroup", Strings(InstrumentGroups()), 0);
  instr_ = ComboBox(midi, "CBoxMInstr", Strings(InstrumentList()), 0);
  instr_->setMaxVisibleItems(16);
  instrLabel_ = Label(midi, "LblMInstr", "Midi Instrument");
  // The range 1 to 16 is what keeps Channel() - 1 a valid index into the sixteen entries of
  // iTempChInstr.
  channel_ = SpinEdit(midi, "SpinEditCh", 1, 16, 1);
  channel_->setContextMenuPolicy(Qt::NoContextMenu);  // no paste into the channel field
  channel_->installEventFilter(this);
  // The text field inside the spin box is a child widget with events of its own, so it needs the
  // same filter and menu setting. eventFilter recognises it by its parent.
  for (auto* edit : channel_->findChildren<QLineEdit*>()) {
    edit->installEventFilter(this);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
  }
  ml->addRow("Midi in Device", midiIn_);
  noMidiIn_ = Label(midi, "LblNoMidiIn", "No MIDI input device was found: the program plays without one.");
  noMidiIn_->setWordWrap(true);
  ml->addRow("", noMidiIn_);
  ml->addRow("Midi out Device", midiOut_);
  ml->addRow("Midi Instrument Group", group_);
  ml->addRow(instrLabel_, instr_);
  ml->addRow("Midi Channel", channel_);

  auto* audio = new QGroupBox("AudioProperties", this);
  audio->setObjectName("GroupBoxAudio");
  auto* al = new QFormLayout(audio);
  // FormShow sets these three lists by index alone, so their entries must stand in the same order
  // as in the main window's twins.
  sampleRate_ = ComboBox(audio, "CBoxSRate", {"11025", "44100", "48000", "96000", "192000"}, 1);
  bits_ = ComboBox(audio, "CBoxBits", {"8", "16", "24", "32"}, 1);
  buffer_ = ComboBox(audio, "CBoxBuffer", {"512", "1024", "2048"}, 1);
  play_ = Named<QComboBox>(audio, "CBoxPlay");
  rec_ = Named<QComboBox>(audio, "CBoxRec");
  // Automatic takes entry 0, so the fixed choice i stands at entry i + 1. ShowLatency and
  // LatencyChoice both count on this offset.
  QStringList latencies{QString::fromStdString(LatencyChoiceText(kLatencyAutomatic, 44100))};
  for (unsigned frames : kLatencyChoices) latencies << QString::fromStdString(LatencyChoiceText(frames, 44100));
  latency_ = ComboBox(audio, "CBoxLatency", latencies, 0);
  latencyNow_ = Label(audio, "LblLatency", "");
  NameSettingControls(
      {midiIn_, midiOut_, group_, instr_, channel_, sampleRate_, bits_, buffer_, play_, rec_, latency_});
  al->addRow("Wave Record Sample Rate(Hz)", sampleRate_);
  al->addRow("Wave Record Bits/Sample", bits_);
  al->addRow("Wave Record Buffer Size", buffer_);
  al->addRow("Audio Playback Device", play_);
  al->addRow("Audio Record Device", rec_);
  al->addRow("Audio Output Latency", latency_);
  al->addRow("", latencyNow_);
  onlyMonitors_ = Label(audio, "LblOnlyMonitors", kOnlyMonitorsNote);
  onlyMonitors_->setWordWrap(true);
  al->addRow("", onlyMonitors_);

  auto* ok = Button(this, "BtnOK", "OK");
  auto* cancel = Button(this, "BtnCancel", "Cancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(midi);
  layout->addWidget(audio);
  sync_ = new TSyncPropPart(this);
  layout->addWidget(sync_);
  layout->addLayout(buttons);
  // The dialog follows the size its contents ask for, so it grows and shrinks as notes and the
  // instrument list are shown or hidden.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The inner lambda holds the handler by value because it outlives this call. It takes no
  // arguments, so Qt drops the index or value a signal carries, and the handlers read the controls
  // themselves.
  auto guard = [this](void (TFormProp::*handler)()) {
    return [this, handler] { Guarded(main_, [&] { (this->*handler)(); }); };
  };
  // A list's handler answers the user's choice only; code that sets an index runs none.
  connect(midiIn_, &QListWidget::itemChanged, this, guard(&TFormProp::CheckBoxMInClickCheck));
  connect(group_, &QComboBox::activated, this, guard(&TFormProp::CBoxGroupChange));
  connect(instr_, &QComboBox::activated, this, guard(&TFormProp::CBoxMInstrChange));
  // Unlike activated, valueChanged also fires when code moves the value. FormShow and
  // BtnCancelClick rely on this to load a channel's program.
  connect(channel_, &QSpinBox::valueChanged, this, guard(&TFormProp::SpinEditChChange));
  connect(ok, &QPushButton::clicked, this, guard(&TFormProp::BtnOKClick));
  connect(cancel, &QPushButton::clicked, this, guard(&TFormProp::BtnCancelClick));

  main_->App.FrmPropReady = true;
}

int TFormProp::Channel() const { return channel_->value(); }

void TFormProp::ShowInstrumentList(bool visible) {
  instr_->setVisible(visible);
  instrLabel_->setVisible(visible);
}

void TFormProp::showEvent(QShowEvent* e) {
  Guarded(main_, [this] { FormShow(); });
  QDialog::showEvent(e);
}

// The programs are copied first because moving the channel field further down runs
// SpinEditChChange, which reads iTempChInstr. Unsaved edits from an earlier showing are
// overwritten here.
void TFormProp::FormShow() {
  {
    std::lock_guard lock(SongLock());
    for (int n = 0; n < 16; ++n) iTempChInstr[n] = main_->Song.Channels[n].Instr;
  }
  CopyItems(midiOut_, main_->MidiDevices().CBoxMOut());
  {
    const QSignalBlocker block(midiIn_);
    midiIn_->clear();
    const auto* live = main_->MidiDevices().CheckBoxMIn();
    for (int i = 0; i < live->count(); ++i) {
      auto* item = new QListWidgetItem(live->item(i)->text(), midiIn_);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
    for (int i = live->count() - 1; i >= 0; --i) midiIn_->item(i)->setCheckState(live->item(i)->checkState());
    // An empty list says why it is empty.
    noMidiIn_->setVisible(live->count() == 0);
  }
  // These two selections stand when the channel field already holds the main window's channel,
  // since setValue then emits nothing and the channel handler does not run.
  CopyItems(group_, main_->MidiDevices().CBoxGroup());
  SelectQuietly(instr_, main_->MidiDevices().CBoxMInstr()->currentIndex());
  SelectQuietly(sampleRate_, main_->Record().CBoxSRate()->currentIndex());
  SelectQuietly(bits_, main_->Record().CBoxBits()->currentIndex());
  SelectQuietly(buffer_, main_->Record().CBoxBuffer()->currentIndex());
  CopyItems(play_, main_->AudioDevices().CBoxPlay());
  CopyItems(rec_, main_->Record().CBoxRec());
  ShowLatency();
  std::vector<std::string> inputs;
  for (int i = 0; i < rec_->count(); ++i) inputs.push_back(rec_->itemText(i).toStdString());
  onlyMonitors_->setVisible(OnlyOutputMonitors(inputs));
  channel_->setValue(main_->Channels().SpinEditCh()->value());  // runs the channel handler when it moves
  // The names come from the list filled above, so the sync part is offered the same inputs, in the
  // same order, as the dialog shows.
  std::vector<std::string> clockInputs;
  for (int i = 0; i < midiIn_->count(); ++i) clockInputs.push_back(midiIn_->item(i)->text().toStdString());
  sync_->Show(main_->Sync().Hub().Settings(), clockInputs);
  MInChanged = false;
}

// For channel 3 with program 40, instr_ goes to 40, and SetInstrumentChange then selects group 5
// and sends program 40. Channel 10 returns early: its instrument list is hidden and nothing is
// sent.
void TFormProp::SpinEditChChange() {
  const int c = Channel();
  FillGroups(group_, c == 10);
  if (c == 10) {
    ShowInstrumentList(false);
    return;
  }
  ShowInstrumentList(true);
  SelectQuietly(instr_, iTempChInstr[c - 1]);
  SetInstrumentChange();
}

void TFormProp::CBoxMInstrChange() {
  iTempChInstr[Channel() - 1] = instr_->currentIndex();
  SetInstrumentChange();
}

// A group stands for eight consecutive programs and a choice takes its first: group 5 gives
// program 40. On channel 10 the only entry is group 0, so program 0 is stored and sent, with the
// hidden instrument list still holding the index.
void TFormProp::CBoxGroupChange() {
  const int g = group_->currentIndex();
  if (g >= 0) SelectQuietly(instr_, 8 * g);
  iTempChInstr[Channel() - 1] = instr_->currentIndex();
  main_->Channels().StatusCh(Channel());
  if (main_->FMidiOut && instr_->currentIndex() >= 0)
    main_->FMidiOut->SendProgramChange(main_->App.FChannel, instr_->currentIndex());
}

// This is the reverse of the group choice: program 47 selects group 47 / 8 = 5. With no instrument
// selected the index is -1, which shows group 0 and sends nothing.
void TFormProp::SetInstrumentChange() {
  const int index = instr_->currentIndex();
  SelectQuietly(group_, index < 8 ? 0 : index / 8);
  main_->Channels().StatusCh(Channel());
  if (main_->FMidiOut && index >= 0) main_->FMidiOut->SendProgramChange(main_->App.FChannel, index);
}

// A choice that matches none of the fixed latencies shows as Automatic, because index starts at 0.
// The text below the list is separate: it gives the latency in force, where 0 means that no stream
// is open.
void TFormProp::ShowLatency() {
  const TAudioDevicesPart& devices = main_->AudioDevices();
  const unsigned choice = devices.OutputLatencyChoice();
  int index = 0;
  for (std::size_t i = 0; i < std::size(kLatencyChoices); ++i)
    if (kLatencyChoices[i] == choice) index = static_cast<int>(i) + 1;
  SelectQuietly(latency_, index);
  const unsigned now = devices.OutputLatencyInForce();
  latencyNow_->setText(now == 0 ? QString("In force: none (no output stream)")
                                : "In force: " + QString::fromStdString(LatencyChoiceText(now, 44100)));
}

// Entry 1 gives kLatencyChoices[0]. Entry 0 and an empty selection (-1) both mean Automatic, which
// also keeps the array index from going below zero.
unsigned TFormProp::LatencyChoice() const {
  const int index = latency_->currentIndex();
  return index <= 0 ? kLatencyAutomatic : kLatencyChoices[index - 1];
}

// Devices and formats are carried as list positions, not texts, so comparing them with the live
// choice only makes sense while both sides list their items in the same order.
TPropChoice TFormProp::Choice() const {
  TPropChoice c;
  c.MidiOut = midiOut_->currentIndex();
  c.Instr = instr_->currentIndex();
  c.SampleRate = sampleRate_->currentIndex();
  c.Bits = bits_->currentIndex();
  c.Buffer = buffer_->currentIndex();
  c.Play = play_->currentIndex();
  c.Rec = rec_->currentIndex();
  c.Latency = LatencyChoice();
  c.Channel = Channel();
  c.Programs = iTempChInstr;
  return c;
}

// The flag is cleared whether or not the message was shown, so the user sees it at most once until
// WarnaRecDev is set again.
void TFormProp::ShowRecordDeviceMessage() {
  if (rec_->currentIndex() < 0 && main_->App.WarnaRecDev)
    main_->Dialogs().ShowMessage(kNoRecordDeviceMessage);
  main_->App.WarnaRecDev = false;
}

void TFormProp::BtnOKClick() {
  main_->Sync().Apply(sync_->Choice());  // the file written below keeps it
  const TPropChoice dialog = Choice();
  // The live choice is taken before the programs are written into the song below, so the
  // comparisons still see the state before this OK.
  const TPropChoice live = main_->PropApply().LiveChoice();
  if (PropChoiceUnchanged(MInChanged, dialog, live)) {
    main_->Project().SaveUndoText();
    main_->WritePropFile();
    ShowRecordDeviceMessage();
    main_->App.Undo.WriteUndoProj = true;
    accept();
    return;
  }
  if (PropChoiceChangesSong(dialog, live)) main_->App.ProjChange = true;
  {
    // The lock covers the copy alone and is released before any effect is closed or device
    // settings are applied.
    std::lock_guard lock(SongLock());
    for (int n = 0; n < 16; ++n) main_->Song.Channels[n].Instr = iTempChInstr[n];
  }
  if (main_->FormVstEff && main_->FormVstEff->isVisible()) {
    // The effect leaves the chain before the devices change; it comes back at the end, and
    // the close timer's fourth tick applies the settings.
    main_->App.PropVstStop = true;
    main_->App.ClosingVst = true;
    main_->App.WillOpenVst = true;
    main_->FormVstEff->CloseEffect();
    main_->FormVstEff->hide();
    if (!main_->Effect().TimerCloseVst->isActive()) main_->Effect().StartTimerCloseVst();
  } else {
    main_->PropApply().PropertiesOK();
  }
  MInChanged = false;
  accept();
}

// Both channel fields step through 1 to 16 together, so instr_ shows the previewed program and
// mainInstr the committed one. If channel 3 was previewed at 40 and committed at 0, instr_ is set
// to 0 and CBoxMInstrChange stores and sends it. Channel 10 is skipped, as its step loads no
// program into instr_.
void TFormProp::BtnCancelClick() {
  main_->Project().SaveUndoText();
  ShowRecordDeviceMessage();
  const int c0 = Channel();
  auto* mainSpin = main_->Channels().SpinEditCh();
  auto* mainInstr = main_->MidiDevices().CBoxMInstr();
  for (int n = 1; n <= 16; ++n) {
    channel_->setValue(n);
    mainSpin->setValue(n);
    if (n != 10 && mainInstr->currentIndex() != instr_->currentIndex()) {
      SelectQuietly(instr_, mainInstr->currentIndex());
      CBoxMInstrChange();
    }
  }
  // Channel 10 shows no instrument list, so a program previewed there by its group goes back here.
  int committed10;
  {
    std::lock_guard lock(SongLock());
    committed10 = main_->Song.Channels[9].Instr;
  }
  if (iTempChInstr[9] != committed10) {
    iTempChInstr[9] = committed10;
    // The array index is 9 but the channel passed is 10. The message goes out after the lock is
    // released, and only when the preview differed.
    if (main_->FMidiOut) main_->FMidiOut->SendProgramChange(10, committed10);
  }
  channel_->setValue(c0);
  mainSpin->setValue(c0);
  main_->App.Undo.WriteUndoProj = true;
  // The base version is named because a plain reject() would call the override and run this
  // handler again.
  QDialog::reject();
}

void TFormProp::reject() {
  // Esc and the window frame cancel, so no previewed instrument stays on its channel.
  Guarded(main_, [this] { BtnCancelClick(); });
  // After a completed cancel the dialog is already hidden and nothing happens here. If the handler
  // ended before its own close, this still closes the dialog.
  if (isVisible()) QDialog::reject();
}

bool TFormProp::eventFilter(QObject* watched, QEvent* event) {
  // Returning true swallows a key, so digits, Page Up and Enter do nothing in the field. Tab and
  // Escape pass through to keep focus movement and cancelling alive, and mouse events are not
  // affected.
  const bool channelField = watched == channel_ || (watched && watched->parent() == channel_);
  if (channelField && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    // Only the arrow keys step the channel; nothing can be typed into it.
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
      case Qt::Key_Escape:
        return false;
      default:
        return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace qv

// The controls of the twelve track rows, their names, ranges, defaults and hints, and the
// connections to their handlers.
#include "edit/ui/track_rows_part.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <filesystem>
#include <mutex>

#include "window/window_layout.h"
#include "song/song_lock.h"
#include "song/song_types.h"
#include "window/app_state.h"
#include "window/ui/accessible.h"
#include "window/ui/event_hook.h"
#include "window/ui/glyph.h"
#include "window/ui/guarded.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"
#include "window/prop_settings.h"

namespace qv {
namespace {

// Builds the 97 entries of the root-note list in pitch order, so that entry i is octave i / 12 and
// semitone i % 12, and a stored RootIndex is a position in this list. Entry 0 is "C0", entry 96 is
// "C8". A semitone with a flat name gets both spellings, with the octave between letter and
// accidental: i = 49 gives o = 4, k = 1 and "C4#/D4b".
QStringList RootNames() {
  static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  static const char* const kFlats[12] = {"", "Db", "", "Eb", "", "", "Gb", "", "Ab", "", "Bb", ""};
  QStringList roots;
  for (int i = 0; i <= 96; ++i) {
    const int o = i / 12, k = i % 12;
    // An empty flat name marks a natural. Its name goes in whole, while the other branch takes
    // just the first letter of each name, because "#" and "b" stand in the format after the
    // octave.
    if (kFlats[k][0] == 0) {
      roots << QString("%1%2").arg(kNames[k]).arg(o);
    } else {  // "C4#/D4b"
      roots << QString("%1%2#/%3%4b").arg(kNames[k][0]).arg(o).arg(kFlats[k][0]).arg(o);
    }
  }
  return roots;
}

// Builds the beat-sound list in the order of the General MIDI percussion keys, each name led by
// its key number. Entry i is key 35 + i: entry 3 reads "38 Acoustic Snare" and the last, 46, reads
// "81 Open Triangle". A stored DrumIndex is a position here, so moving a name would change both
// the key shown beside it and what saved indexes mean.
QStringList DrumNames() {
  static const char* const kDrums[47] = {"Acoustic Bass Drum",
                                         "Bass Drum 1",
                                         "Side Stick",
                                         "Acoustic Snare",
                                         "Hand Clap",
                                         "Electric Snare",
                                         "Low Floor Tom",
                                         "Closed Hi-Hat",
                                         "High Floor Tom",
                                         "Pedal Hi-Hat",
                                         "Low Tom",
                                         "Open Hi-Hat",
                                         "Low-Mid Tom",
                                         "Hi Mid Tom",
                                         "Crash Cymbal 1",
                                         "High Tom",
                                         "Ride Cymbal 1",
                                         "Chinese Cymbal",
                                         "Ride Bell",
                                         "Tambourine",
                                         "Splash Cymbal",
                                         "Cowbell",
                                         "Crash Cymbal 2",
                                         "Vibraslap",
                                         "Ride Cymbal 2",
                                         "High Bongo",
                                         "Low Bongo",
                                         "Mute High Conga",
                                         "Open High Conga",
                                         "Low Conga",
                                         "High Timbale",
                                         "Low Timbale",
                                         "High Agogo",
                                         "Low Agogo",
                                         "Cabasa",
                                         "Maracas",
                                         "Short Whistle",
                                         "Long Whistle",
                                         "Short Guiro",
                                         "Long Guiro",
                                         "Claves",
                                         "High Wood Block",
                                         "Low Wood Block",
                                         "Mute Cuica",
                                         "Open Cuica",
                                         "Mute Triangle",
                                         "Open Triangle"};
  QStringList drums;
  for (int i = 0; i < 47; ++i) drums << QString("%1 %2").arg(35 + i).arg(kDrums[i]);
  return drums;
}

// What a screen reader calls each control of a row ("Track 3 solo"), by its objectName with %1
// for the track; a row names those of its own kind it holds.
void NameRowControls(QWidget* row, int t) {
  struct TWord {
    // Holds a %1 instead of being a bare prefix because the track's number is not always last, as
    // in "Spin%1Ch".
    const char* name;
    const char* what;
    const char* description;
  };
  // One table for both kinds of row. These names must match the ones given in BuildNoteRow and
  // BuildBeatRow: a control renamed there alone is no longer found and silently gets no accessible
  // name.
  static const TWord kWords[] = {
      {"CBoxRoot%1", "root note", nullptr},
      {"CBoxKey%1", "key", nullptr},
      {"SpinSeq%1", "sequence", nullptr},
      {"SpinDens%1", "density", "How many cells Create fills: -1 the most, -20 the fewest"},
      {"SpinWidth%1", "scale width", "How many scale notes the random notes are drawn from"},
      {"CBoxUpDown%1", "strum up or down", nullptr},
      {"SpinInterval%1", "strum delay in milliseconds", nullptr},
      {"SpBtnKeyBrd%1", "add notes from the keyboard", nullptr},
      {"SpinCast%1", "cast number", nullptr},
      {"CBoxCast%1", "cast mode", nullptr},
      {"SpBtnMode%1", "single notes or chords", nullptr},
      {"SpBtnSeven%1", "seventh chords", nullptr},
      {"SpBtnCreate%1", "create notes", "Fills the track's cells with random notes"},
      {"SpBtnRandom%1", "randomize beats", "Fills the track's cells with random beats"},
      {"SpBtnReset%1", "reset", "Clears every cell of the track"},
      {"SpBtnDiv%1", "divide", "Clears every second step of the track"},
      {"SpBtnSolo%1", "solo", nullptr},
      {"SpBtnMute%1", "mute", nullptr},
      {"Spin%1Ch", "MIDI channel", nullptr},
      {"TrackBarVol%1", "volume", nullptr},
      {"CBoxDrum%1", "beat sound", nullptr},
      {"SpBtnOpen%1", "open wave file", "A wave file the track plays instead of its beat sound"},
      {"SpBtnClose%1", "close wave file", nullptr}};
  // findChild searches nested children too, so the cast controls inside PanelCastBtns are found
  // from the row. An entry that belongs to the other kind of row yields null and is skipped.
  for (const TWord& w : kWords) {
    if (auto* control = row->findChild<QWidget*>(QString(w.name).arg(t)))
      SetAccessible(control, TrackControlName(t, w.what), w.description);
  }
}
}  // namespace

// Makes no controls. Until BuildRow has run for a track, its entries in panels_, vol_ and the
// other families are null, and methods that use them without a test need the rows built first.
TTrackRowsPart::TTrackRowsPart(IWindowContext& context, ITrackRowsHost& host, TMtRandom& rng,
                               TBoxClipboard& clipboard, QObject* parent)
    : TWindowPart(context, host, parent), rng_(rng), clipboard_(clipboard) {
  setObjectName("TrackRows");
}

// The row controls' signals, and those of track 0, reach their handlers through here. Qt does not
// support exceptions thrown through signal delivery, so a handler connected directly would lose
// that protection.
void TTrackRowsPart::Run(void (TTrackRowsPart::*handler)(int), int t) {
  Guarded(context_.Dialogs(), [&] { (this->*handler)(t); });
}

// Entering and moving count as well as pressing, so the undo text is saved before a click can
// change the value. Returning false lets the event go on to the widget, which still has to react
// to it.
void TTrackRowsPart::HookPreEdit(QWidget* w) {
  HookEvents(w, [this](QEvent* e) {
    const QEvent::Type t = e->type();
    if (t == QEvent::Enter || t == QEvent::MouseMove || t == QEvent::MouseButtonPress) host_.SaveUndoText();
    return false;
  });
}

void TTrackRowsPart::SetGlyph(QToolButton* button, const char* file) {
  // The qv:: is needed: inside the class, the plain name finds this member and hides the
  // namespace's function of the same name.
  qv::SetGlyph(button, context_.App().Files.sAppDir, file);
}

// Takes t from 1 to 12 and chooses the row by kind. The kind's builder must run before the naming
// and the slider set-up, since it creates the children that are searched and fills vol_[t].
QFrame* TTrackRowsPart::BuildRow(QWidget* parent, int t) {
  QFrame* track = Panel(parent, QString("PanelTr%1").arg(t), kTrackPanelHeight);
  // panels_ counts from 0 while the control families are indexed by the track itself: track 5 has
  // its panel at 4 and its slider at vol_[5].
  panels_[t - 1] = track;
  SetTag(track, t);
  if (IsNoteTrack(t))
    BuildNoteRow(track, t);
  else
    BuildBeatRow(track, t);
  NameRowControls(track, t);
  // Top is loudest: the arrow keys and the wheel follow the picture.
  vol_[static_cast<std::size_t>(t)]->setInvertedControls(true);
  // An explicit hide keeps the row hidden when its parent is shown; it appears after it is made
  // visible itself.
  track->hide();
  track->installEventFilter(this);  // the cells follow the row when it moves
  return track;
}

// Giving the row to the constructor installs the grid as the row's layout and makes the row its
// owner. A widget takes one layout, so this is called once per row.
QGridLayout* TTrackRowsPart::RowGrid(QWidget* row) {
  auto* g = new QGridLayout(row);
  g->setContentsMargins(2, 1, 2, 1);
  g->setHorizontalSpacing(3);
  g->setVerticalSpacing(0);
  return g;
}

QComboBox* TTrackRowsPart::RowCombo(QWidget* parent, int t, const QString& name, const QStringList& items,
                                    int index, const QString& hint, TRowHandler handler) {
  QComboBox* c = ComboBox(parent, name, items, index, hint, t);
  HookPreEdit(c);
  // activated comes from a choice by the user and not from setCurrentIndex, so code can move the
  // list to match the song without running the handler. With this as context, the connection ends
  // with the part.
  connect(c, &QComboBox::activated, this, [this, handler, t] { Run(handler, t); });
  return c;
}

QSpinBox* TTrackRowsPart::RowSpin(QWidget* parent, int t, const QString& name, int min, int max, int value,
                                  const QString& hint, TRowHandler handler) {
  QSpinBox* sp = SpinEdit(parent, name, min, max, value, hint, t);
  HookPreEdit(sp);
  // Unlike a list's activated, valueChanged also fires when code sets a different value, so a
  // silent update has to block the spin's signals. The starting value is given before this
  // connection and runs no handler.
  connect(sp, &QSpinBox::valueChanged, this, [this, handler, t] { Run(handler, t); });
  return sp;
}

QToolButton* TTrackRowsPart::RowButton(QWidget* parent, int t, const QString& name, const QString& caption,
                                       const QString& hint, bool toggle, TRowHandler handler) {
  QToolButton* b = SpeedButton(parent, name, caption, hint, toggle, t);
  HookPreEdit(b);
  // clicked is not emitted by setChecked, so restoring a button's state from the song runs
  // nothing. For a toggle the state has already flipped when the handler is called.
  connect(b, &QToolButton::clicked, this, [this, handler, t] { Run(handler, t); });
  return b;
}

// Looks the command up in a table, builds its button and stores it in the matching family. For
// Solo on track 3 the index is 2, the button is named "SpBtnSolo3" and its pointer lands in
// solo_[3].
QToolButton* TTrackRowsPart::RowCommand(QWidget* row, int t, ERowCommand command) {
  struct TCommand {
    const char* object;   // its name before the track's number
    const char* caption;  // its hint too
    bool toggle;
    TRowHandler handler;
    // Pointer to the member array that keeps this command's buttons; it lets one function fill
    // four different families.
    std::array<QToolButton*, kTracks + 1> TTrackRowsPart::*family;
  };
  // The entries stand in the order of ERowCommand, whose value is the index. A command added to or
  // moved in one must be added or moved in the other.
  static constexpr TCommand kCommands[] = {
      {"SpBtnReset", "Reset", false, &TTrackRowsPart::SpBtnReset1Click, &TTrackRowsPart::reset_},
      {"SpBtnDiv", "Divide", false, &TTrackRowsPart::SpBtnDiv1Click, &TTrackRowsPart::div_},
      {"SpBtnSolo", "Solo", true, &TTrackRowsPart::SpBtnSolo0Click, &TTrackRowsPart::solo_},
      {"SpBtnMute", "Mute", true, &TTrackRowsPart::SpBtnMute0Click, &TTrackRowsPart::mute_},
  };
  const TCommand& c = kCommands[static_cast<std::size_t>(command)];
  QToolButton* b =
      RowButton(row, t, c.object + QString::number(t), c.caption, c.caption, c.toggle, c.handler);
  (this->*c.family)[static_cast<std::size_t>(t)] = b;
  return b;
}

// Shared by both kinds of row. The slider has its range and starting position before the
// connection is made, so building a row does not report a volume change.
QSlider* TTrackRowsPart::RowVolume(QWidget* row, int t, int position) {
  vol_[t] = TrackBar(row, "TrackBarVol" + QString::number(t), Qt::Vertical, -126, 0, position, "", t);
  connect(vol_[t], &QSlider::valueChanged, this, [this, t] { Run(&TTrackRowsPart::TrackBarVol0Change, t); });
  return vol_[t];
}

void TTrackRowsPart::BuildNoteRow(QWidget* row, int t) {
  const TNoteTrack& n = context_.Song().Note(t);
  TNoteRow& r = Note(t);
  QGridLayout* g = RowGrid(row);
  const QString s = QString::number(t);
  // Adds a heading to the grid. An advanced one starts hidden and joins r.Advanced, so that it
  // appears and disappears together with the control under it.
  auto label = [&](const QString& name, const QString& text, int line, int col, bool advanced = false) {
    QLabel* l = Label(row, name, text);
    if (advanced) {
      l->hide();
      r.Advanced.push_back(l);
    }
    g->addWidget(l, line, col);
  };
  label("LblTr" + s + "_1", "Root", 0, 0);
  r.Root = RowCombo(row, t, "CBoxRoot" + s, RootNames(), n.RootIndex, "Root-note",
                    &TTrackRowsPart::CBoxRoot1Change);
  g->addWidget(r.Root, 1, 0);
  label("LblTr" + s + "_2", "Key", 0, 1);
  r.Key =
      RowCombo(row, t, "CBoxKey" + s, {"Major", "Minor"}, n.KeyIndex, "Key", &TTrackRowsPart::CBoxKey1Change);
  g->addWidget(r.Key, 1, 1);
  label("LblTr" + s + "_3", "Sequence", 0, 2);
  seq_[t] = RowSpin(row, t, "SpinSeq" + s, 1, 5, n.Sequence, "Sequence", &TTrackRowsPart::SpinSeq1Change);
  g->addWidget(seq_[t], 1, 2);
  label("LblTr" + s + "_4", "Density", 0, 3);
  // Negative by design: -1 fills the most cells and -20 the fewest. Note tracks use
  // SpinDens1Change and beat tracks SpinDens5Change, whereas the sequence spin has one handler for
  // both.
  dens_[t] = RowSpin(row, t, "SpinDens" + s, -20, -1, n.Density, "Density", &TTrackRowsPart::SpinDens1Change);
  g->addWidget(dens_[t], 1, 3);
  label("LblTr" + s + "_5", "Scale width", 0, 4);
  r.Width =
      RowSpin(row, t, "SpinWidth" + s, 1, 17, n.ScaleWidth, "ScaleWidth", &TTrackRowsPart::SpinWidth1Change);
  g->addWidget(r.Width, 1, 4);
  label("LblTr" + s + "_11", "Up/Down", 0, 5, true);
  r.UpDown = RowCombo(row, t, "CBoxUpDown" + s, {"Up", "Down"}, n.UpDown, "Up/Down",
                      &TTrackRowsPart::CBoxUpDown1Change);
  r.UpDown->hide();
  g->addWidget(r.UpDown, 1, 5);
  label("LblTr" + s + "_15", "Delay(ms)", 0, 6, true);
  r.Interval = RowSpin(row, t, "SpinInterval" + s, 5, 1000, n.PickedInterval, "PickedInterval",
                       &TTrackRowsPart::SpinInterval1Change);
  // Sets the step of the arrows and the wheel only; a value between the steps, such as 12, can
  // still be typed.
  r.Interval->setSingleStep(5);
  r.Interval->hide();
  // Adds a double-click action beside the usual value change. False is returned so that the spin
  // handles the double-click as well.
  HookEvents(r.Interval, [this, t](QEvent* e) {
    if (e->type() == QEvent::MouseButtonDblClick) Run(&TTrackRowsPart::SpinInterval1DblClick, t);
    return false;
  });
  g->addWidget(r.Interval, 1, 6);
  label("LblTr" + s + "_8", "Add notes", 0, 7, true);
  r.KeyBrd = RowButton(row, t, "SpBtnKeyBrd" + s, "Keys", "Add notes manually", true,
                       &TTrackRowsPart::SpBtnKeyBrd1Click);
  SetGlyph(r.KeyBrd, "KeyBNot.bmp");
  r.KeyBrd->hide();
  g->addWidget(r.KeyBrd, 1, 7);

  // The cast spin, the cast list and their two labels share one frame, so a single entry in
  // r.Advanced shows or hides all four.
  QFrame* cast = Panel(row, "PanelCastBtns" + s);
  auto* cl = new QHBoxLayout(cast);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->addWidget(Label(cast, "LblTr" + s + "_19", "Cast nr"));
  r.CastNr =
      RowSpin(cast, t, "SpinCast" + s, -16, 16, n.CastNumber, "CastNumber", &TTrackRowsPart::SpinCast1Change);
  cl->addWidget(r.CastNr);
  cl->addWidget(Label(cast, "LblTr" + s + "_20", "Cast mode"));
  r.Cast = RowCombo(cast, t, "CBoxCast" + s, {"No cast", "Half cast", "Whole cast"}, n.CastMode, "CastMode",
                    &TTrackRowsPart::CBoxCast1Change);
  cl->addWidget(r.Cast);
  cast->hide();
  g->addWidget(cast, 0, 8, 2, 1);
  r.Advanced.insert(r.Advanced.begin(), cast);  // first: it tells whether they are shown
  // r.Advanced now holds seven widgets: the cast frame, the three headings added by label, and
  // these three controls. A new advanced control has to be added here too, or ShowAdvanced will
  // not reach it.
  r.Advanced.insert(r.Advanced.end(), {r.UpDown, r.Interval, r.KeyBrd});

  label("LblTr" + s + "_12", "Solo/Chord", 2, 0);
  label("LblTr" + s + "_13", "Septima", 2, 1);
  label("LblTr" + s + "_14", "Randomize", 2, 2);
  r.Mode = RowButton(row, t, "SpBtnMode" + s, "", "PlayMode", false, &TTrackRowsPart::SpBtnMode1Click);
  g->addWidget(r.Mode, 3, 0);
  r.Seven =
      RowButton(row, t, "SpBtnSeven" + s, "7Chord", "7Chord On/Off", true, &TTrackRowsPart::SpBtnSeven1Click);
  // The song's state is restored with setChecked, which does not emit clicked, so SpBtnSeven1Click
  // is not run while the row is built.
  r.Seven->setChecked(n.Seven);
  g->addWidget(r.Seven, 3, 1);
  create_[t] =
      RowButton(row, t, "SpBtnCreate" + s, "Create", "Randomize", false, &TTrackRowsPart::SpBtnCreate1Click);
  g->addWidget(create_[t], 3, 2);
  // The first pair is spelled out to give the list its type; the braces after it follow that type.
  // The beat rows place the same commands in another order.
  for (auto [command, column] : {std::pair{ERowCommand::Reset, 3},
                                 {ERowCommand::Divide, 4},
                                 {ERowCommand::Solo, 5},
                                 {ERowCommand::Mute, 6}})
    g->addWidget(RowCommand(row, t, command), 3, column);
  // Each note track plays on the channel of its number; the spin is never shown nor typed into.
  QSpinBox* channel = SpinEdit(row, QString("Spin%1Ch").arg(t), 1, 16, t, "MidiChannel", t);
  channel->hide();
  // Returning true stops the key events here, before the spin can act on them.
  HookEvents(channel,
             [](QEvent* e) { return e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease; });
  // Hiding a spin does not silence it: a different value set from code still runs Spin1ChChange.
  connect(channel, &QSpinBox::valueChanged, this, [this, t] { Run(&TTrackRowsPart::Spin1ChChange, t); });
  g->addWidget(channel, 3, 7);
  r.Instr = Label(row, "PanelInstr" + s, "");
  g->addWidget(r.Instr, 3, 8);
  g->addWidget(RowVolume(row, t, n.VolumePos), 0, 9, 4, 1);
  // The Mode button was made without a caption and the slider without a hint, so these calls come
  // last, once the row's controls exist.
  ShowPlayMode(t);
  ShowVolumeHint(t);
}

// The beat counterpart of BuildNoteRow, on three grid lines: headings, settings, then the command
// buttons, with the volume slider beside them in column 7. It has no advanced controls, so
// ShowAdvanced leaves beat rows alone.
void TTrackRowsPart::BuildBeatRow(QWidget* row, int t) {
  const TBeatTrack& b = context_.Song().Beat(t);
  TBeatRow& r = Beat(t);
  QGridLayout* g = RowGrid(row);
  const QString s = QString::number(t);

  g->addWidget(Label(row, "LblTr" + s + "_0", QString("Track %1").arg(t)), 0, 0);
  g->addWidget(RowVolume(row, t, b.VolumePos), 0, 7, 3, 1);
  g->addWidget(RowButton(row, t, "SpBtnRandom" + s, "Randomize", "Randomize", false,
                         &TTrackRowsPart::SpBtnRandom5Click),
               2, 0);
  for (auto [command, column] : {std::pair{ERowCommand::Divide, 1},
                                 {ERowCommand::Solo, 2},
                                 {ERowCommand::Mute, 3},
                                 {ERowCommand::Reset, 4}})
    g->addWidget(RowCommand(row, t, command), 2, column);
  g->addWidget(Label(row, "LblTr" + s + "_1", "Beat sound"), 0, 1, 1, 2);
  r.Drum = ComboBox(row, "CBoxDrum" + s, DrumNames(), b.DrumIndex, "DrumSound", t);
  r.Drum->setEditable(false);
  // A wave file plays instead of the beat sound, so the list can be used only while the track has
  // no file.
  r.Drum->setEnabled(b.WavFile.empty());
  HookPreEdit(r.Drum);
  connect(r.Drum, &QComboBox::activated, this, [this, t] { Run(&TTrackRowsPart::CBoxDrum5Change, t); });
  g->addWidget(r.Drum, 1, 1, 1, 2);
  g->addWidget(Label(row, "LblTr" + s + "_4", "Wave sound"), 0, 3, 1, 2);
  // Made without a parent; addLayout below hands it to the grid, which then owns it. The widgets
  // put into it are already children of the row.
  auto* wave = new QHBoxLayout();
  wave->setSpacing(2);
  wave->addWidget(RowButton(row, t, "SpBtnOpen" + s, "Open", "OpenAudioFile", false,
                            &TTrackRowsPart::SpBtnOpenWaveClick));
  wave->addWidget(RowButton(row, t, "SpBtnClose" + s, "x", "CloseAudioFile", false,
                            &TTrackRowsPart::SpBtnCloseWaveClick));
  // Shows the file name without its folders: "samples/kick.wav" reads "kick.wav", and an empty
  // path leaves the label empty.
  r.Wave = Label(row, "PanelWave" + s, QString::fromStdString(std::filesystem::path(b.WavFile).filename().string()));
  // The minimum width and the frame keep the field visible while no file is set.
  r.Wave->setMinimumWidth(80);
  r.Wave->setFrameShape(QFrame::StyledPanel);
  wave->addWidget(r.Wave, 1);
  g->addLayout(wave, 1, 3, 1, 2);
  g->addWidget(Label(row, "LblTr" + s + "_2", "Sequence"), 0, 5);
  seq_[t] = RowSpin(row, t, "SpinSeq" + s, 1, 5, b.Sequence, "Sequence", &TTrackRowsPart::SpinSeq1Change);
  g->addWidget(seq_[t], 1, 5);
  g->addWidget(Label(row, "LblTr" + s + "_3", "Density"), 0, 6);
  dens_[t] = RowSpin(row, t, "SpinDens" + s, -20, -1, b.Density, "Density", &TTrackRowsPart::SpinDens5Change);
  g->addWidget(dens_[t], 1, 6);
  ShowVolumeHint(t);
}

// Puts controls built elsewhere at index 0 of their families, so that solo, mute and volume
// handlers treat track 0 like the rest. The other families have no control for track 0 and stay
// null there. Call it once, since each call connects again.
void TTrackRowsPart::ConnectTrackZero(QToolButton* solo, QToolButton* mute, QSlider* volume) {
  solo_[0] = solo;
  mute_[0] = mute;
  vol_[0] = volume;
  for (auto [button, handler] :
       {std::pair{solo_[0], &TTrackRowsPart::SpBtnSolo0Click}, {mute_[0], &TTrackRowsPart::SpBtnMute0Click}}) {
    HookPreEdit(button);
    connect(button, &QToolButton::clicked, this, [this, handler] { Run(handler, 0); });
  }
  connect(vol_[0], &QSlider::valueChanged, this, [this] { Run(&TTrackRowsPart::TrackBarVol0Change, 0); });
}

// Asks the first advanced widget of track 1, its cast frame, to answer for all. isVisibleTo looks
// only at the widgets below the window, so the answer holds while the window itself is not shown,
// but a hidden row 1 also gives false. Row 1 must have been built, because front() needs a
// non-empty list.
bool TTrackRowsPart::AdvancedShown() const {
  return notes_[0].Advanced.front()->isVisibleTo(&context_.Window());
}

void TTrackRowsPart::ShowAdvanced(bool show) {
  // Rows not built yet have empty lists and are passed over. In a hidden row the setting is
  // remembered and takes effect when the row is shown.
  for (const TNoteRow& r : notes_)
    for (QWidget* w : r.Advanced) w->setVisible(show);
  // bassMode1_ is null until the mode panels are made; its parent is hidden or shown so that the
  // whole panel follows.
  if (bassMode1_) bassMode1_->parentWidget()->setVisible(show);  // PanelBassMode
}

void TTrackRowsPart::ReleaseManualEntry() {
  for (int t = 1; t <= kNoteTracks; ++t) {
    QToolButton* b = Note(t).KeyBrd;
    // Skips rows not built and buttons already up, so the song is locked and written only for
    // tracks whose button was down.
    if (!b || !b->isChecked()) continue;
    // Blocks the button's signals until the end of this turn of the loop, which keeps the release
    // silent; the song's flag is therefore cleared by hand below.
    const QSignalBlocker block(b);
    b->setChecked(false);
    // Held for one track's write and freed at the end of the turn, not over the whole loop.
    std::lock_guard lock(SongLock());
    context_.Song().Note(t).ManualEntry = false;
  }
}

// Needs every row built, as the sliders are used without a null test. Track 0 is not among these
// volumes.
void TTrackRowsPart::ShowVolumes(const TPropSettings& s) {
  TProject& song = context_.Song();
  for (int t = 1; t <= kTracks; ++t) {
    // The settings count from 0 and the sliders from 1: track 5 reads TrackVolPos[4] and moves
    // vol_[5].
    const int position = s.TrackVolPos[static_cast<std::size_t>(t - 1)];
    // setValue runs TrackBarVol0Change only if the position differs from the current one. The song
    // is written afterwards in either case, so it gets the volume even when the slider was already
    // there and sent no signal.
    vol_[static_cast<std::size_t>(t)]->setValue(position);
    if (IsNoteTrack(t))
      song.Note(t).VolumePos = position;
    else
      song.Beat(t).VolumePos = position;
  }
}

// The reverse of ShowVolumes, with the same shift of index. It reads the sliders and not the song,
// so the rows must exist; track 0's volume is not stored here.
void TTrackRowsPart::KeepSettings(TPropSettings& s) const {
  for (int t = 1; t <= kTracks; ++t)
    s.TrackVolPos[static_cast<std::size_t>(t - 1)] = vol_[static_cast<std::size_t>(t)]->value();
}

}  // namespace qv

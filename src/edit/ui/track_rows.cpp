// The controls of the twelve track rows, their names, ranges, defaults and hints, and the
// connections to their handlers.
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <filesystem>

#include "app/ui/form_main.h"
#include "window/ui/widgets.h"
#include "edit/ui/track_ui.h"
#include "song/note_names.h"

namespace qv {
namespace {

// An event filter that leaves the decision to a function: true stops the event, false lets it go
// on to the watched widget. The QObject parent owns the hook and deletes it.
class TEventHook : public QObject {
 public:
  TEventHook(QObject* parent, std::function<bool(QEvent*)> fn) : QObject(parent), fn_(std::move(fn)) {}
  bool eventFilter(QObject*, QEvent* e) override { return fn_(e); }

 private:
  std::function<bool(QEvent*)> fn_;
};

// Gives 97 names, and the position in the list is the root index. Index 48 is octave 4, note 0, so
// "C4"; 49 is "C4#/D4b"; the last one, 96, is "C8".
QStringList RootNames() {
  static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  static const char* const kFlats[12] = {"", "Db", "", "Eb", "", "", "Gb", "", "Ab", "", "Bb", ""};
  QStringList roots;
  for (int i = 0; i <= 96; ++i) {
    const int o = i / 12, k = i % 12;
    // An empty flat name marks a natural note. For the others just the letters are taken from the
    // tables, because the octave number goes between the letter and its sign.
    if (kFlats[k][0] == 0) {
      roots << QString("%1%2").arg(kNames[k]).arg(o);
    } else {  // "C4#/D4b"
      roots << QString("%1%2#/%3%4b").arg(kNames[k][0]).arg(o).arg(kFlats[k][0]).arg(o);
    }
  }
  return roots;
}

// The list index plus 35 is the percussion key shown before the name: index 0 gives "35 Acoustic
// Bass Drum" and index 46 gives "81 Open Triangle". Reordering the names would pair them with
// wrong keys.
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

}  // namespace

// The function sees each event before the widget does and can stop it by returning true. The hook
// is a child of w and lives as long as w; a spin's inner text field shares the same hook, so the
// function may be called for either object.
void HookEvents(QWidget* w, std::function<bool(QEvent*)> fn) {
  auto* hook = new TEventHook(w, std::move(fn));
  w->installEventFilter(hook);
  // A spin edit's text field gets the pointer and the keys over most of the control.
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
    if (QLineEdit* edit = spin->findChild<QLineEdit*>()) edit->installEventFilter(hook);
}

// Saves the undo text as soon as the pointer enters, moves over or presses the control, which is
// before a click can change its value. It can therefore run many times for one edit. Returning
// false leaves the event to the control. The form is held by reference and has to outlive the
// widget.
void HookPreEdit(TFormMain& form, QWidget* w) {
  HookEvents(w, [&form](QEvent* e) {
    const QEvent::Type t = e->type();
    if (t == QEvent::Enter || t == QEvent::MouseMove || t == QEvent::MouseButtonPress) form.SaveUndoText();
    return false;
  });
}

// Wraps the bodies of signal handlers, since an exception must not travel through Qt's event loop.
// Those derived from std::exception end as a message with their text; other types are not caught
// here. What the body did before it threw is not undone here.
void RunGuarded(TFormMain& form, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    form.Dialogs().ShowMessage(e.what());
  }
}

// The file name is also kept in the button's Glyph property, whether or not the image exists.
void TFormMain::SetGlyph(QToolButton* button, const char* file) {
  // The state shows in the image when the program folder has it, else in the caption.
  button->setProperty("Glyph", QString(file));
  const std::filesystem::path path = std::filesystem::path(App.Files.sAppDir) / file;
  std::error_code ec;
  // The error_code overload does not throw: a missing or unreadable file counts as no regular
  // file, and the empty icon then removes an earlier picture.
  button->setIcon(std::filesystem::is_regular_file(path, ec) ? QIcon(QString::fromStdString(path.string()))
                                                             : QIcon());
  // The picture shows the state at a glance; the caption still says what the button is.
  button->setIconSize(QSize(16, 16));
  button->setToolButtonStyle(button->text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

// Builds one note row from the model. Settings stand in grid rows 0 and 1, labels above controls,
// and the buttons in rows 2 and 3. Each control takes its starting value before its signal is
// connected, so building the row runs no change handler. Object names end in or contain the track
// number, by which code such as ShowVolumeHint finds the control later.
void TFormMain::BuildNoteTrackRow(QWidget* row, int t) {
  const TNoteTrack& n = Song.Note(t);
  auto* g = new QGridLayout(row);
  g->setContentsMargins(2, 1, 2, 1);
  g->setHorizontalSpacing(3);
  g->setVerticalSpacing(0);
  const QString s = QString::number(t);
  // An advanced label is hidden together with the control it belongs to, but both keep their grid
  // place.
  auto label = [&](const QString& name, const QString& text, int r, int col, bool advanced = false) {
    QLabel* l = Label(row, name, text);
    if (advanced) l->hide();
    g->addWidget(l, r, col);
  };
  auto combo = [&](const QString& name, const QStringList& items, int index, const QString& hint,
                   void (TFormMain::*handler)(int)) {
    QComboBox* c = ComboBox(row, name, items, index, hint, t);
    HookPreEdit(*this, c);
    // activated comes from a choice by the user, not from setCurrentIndex, so code can set a list
    // without running the handler. this and t are captured by value; t is what tells the shared
    // handler which row was used.
    connect(c, &QComboBox::activated, this,
            [this, handler, t] { RunGuarded(*this, [&] { (this->*handler)(t); }); });
    return c;
  };
  // The parent is an argument because the cast number sits in its own panel, while the other spins
  // sit in the row itself.
  auto spin = [&](QWidget* parent, const QString& name, int min, int max, int value, const QString& hint,
                  void (TFormMain::*handler)(int)) {
    QSpinBox* sp = SpinEdit(parent, name, min, max, value, hint, t);
    HookPreEdit(*this, sp);
    // Unlike a list's activated, valueChanged also fires when code calls setValue with a different
    // value. Code that moves a spin therefore runs its handler.
    connect(sp, &QSpinBox::valueChanged, this,
            [this, handler, t] { RunGuarded(*this, [&] { (this->*handler)(t); }); });
    return sp;
  };
  auto button = [&](const QString& name, const QString& caption, const QString& hint, bool toggle,
                    void (TFormMain::*handler)(int)) {
    QToolButton* b = SpeedButton(row, name, caption, hint, toggle, t);
    HookPreEdit(*this, b);
    // clicked comes from the user or from click(), not from setChecked, so a toggle can be set
    // from code without running its handler.
    connect(b, &QToolButton::clicked, this,
            [this, handler, t] { RunGuarded(*this, [&] { (this->*handler)(t); }); });
    return b;
  };

  label("LblTr" + s + "_1", "Root", 0, 0);
  g->addWidget(combo("CBoxRoot" + s, RootNames(), n.RootIndex, "Root-note", &TFormMain::CBoxRoot1Change), 1,
               0);
  label("LblTr" + s + "_2", "Key", 0, 1);
  g->addWidget(combo("CBoxKey" + s, {"Major", "Minor"}, n.KeyIndex, "Key", &TFormMain::CBoxKey1Change), 1, 1);
  label("LblTr" + s + "_3", "Sequence", 0, 2);
  g->addWidget(spin(row, "SpinSeq" + s, 1, 5, n.Sequence, "Sequence", &TFormMain::SpinSeq1Change), 1, 2);
  label("LblTr" + s + "_4", "Density", 0, 3);
  // Density is a negative number from -20 to -1, in the spin and in the model alike.
  g->addWidget(spin(row, "SpinDens" + s, -20, -1, n.Density, "Density", &TFormMain::SpinDens1Change), 1, 3);
  label("LblTr" + s + "_5", "Scale width", 0, 4);
  g->addWidget(spin(row, "SpinWidth" + s, 1, 17, n.ScaleWidth, "ScaleWidth", &TFormMain::SpinWidth1Change), 1,
               4);
  label("LblTr" + s + "_11", "Up/Down", 0, 5, true);
  // Item 0 is Up and item 1 is Down, the same 0 and 1 that CBoxUpDown1Change stores. The list is
  // made and connected although it is hidden, so its value can still be read.
  QComboBox* upDown =
      combo("CBoxUpDown" + s, {"Up", "Down"}, n.UpDown, "Up/Down", &TFormMain::CBoxUpDown1Change);
  upDown->hide();
  g->addWidget(upDown, 1, 5);
  label("LblTr" + s + "_15", "Delay(ms)", 0, 6, true);
  QSpinBox* interval = spin(row, "SpinInterval" + s, 5, 1000, n.PickedInterval, "PickedInterval",
                            &TFormMain::SpinInterval1Change);
  // From the minimum of 5 the arrows go to 10, 15 and so on, but a typed value need not be a
  // multiple of 5.
  interval->setSingleStep(5);
  interval->hide();
  // A second filter beside the pre-edit one. HookEvents also covers the text field, so a double
  // click there counts too. It returns false, and the spin still handles the click itself.
  HookEvents(interval, [this, t](QEvent* e) {
    if (e->type() == QEvent::MouseButtonDblClick) RunGuarded(*this, [&] { SpinInterval1DblClick(t); });
    return false;
  });
  g->addWidget(interval, 1, 6);
  label("LblTr" + s + "_8", "Add notes", 0, 7, true);
  QToolButton* keyBrd =
      button("SpBtnKeyBrd" + s, "Keys", "Add notes manually", true, &TFormMain::SpBtnKeyBrd1Click);
  // Starts with the picture of the released state; the pressed one is set when manual entry is
  // switched on.
  SetGlyph(keyBrd, "KeyBNot.bmp");
  keyBrd->hide();
  g->addWidget(keyBrd, 1, 7);

  // The cast controls share one panel, so hiding the panel hides them all and they need no hide of
  // their own.
  QFrame* cast = Panel(row, "PanelCastBtns" + s);
  auto* cl = new QHBoxLayout(cast);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->addWidget(Label(cast, "LblTr" + s + "_19", "Cast nr"));
  cl->addWidget(spin(cast, "SpinCast" + s, -16, 16, n.CastNumber, "CastNumber", &TFormMain::SpinCast1Change));
  cl->addWidget(Label(cast, "LblTr" + s + "_20", "Cast mode"));
  // Wired by hand, because the combo helper above makes its lists children of the row, not of this
  // panel.
  QComboBox* castMode =
      ComboBox(cast, "CBoxCast" + s, {"No cast", "Half cast", "Whole cast"}, n.CastMode, "CastMode", t);
  HookPreEdit(*this, castMode);
  connect(castMode, &QComboBox::activated, this,
          [this, t] { RunGuarded(*this, [&] { CBoxCast1Change(t); }); });
  cl->addWidget(castMode);
  cast->hide();
  // Column 8, spanning the label row and the control row.
  g->addWidget(cast, 0, 8, 2, 1);

  label("LblTr" + s + "_12", "Solo/Chord", 2, 0);
  label("LblTr" + s + "_13", "Septima", 2, 1);
  label("LblTr" + s + "_14", "Randomize", 2, 2);
  // The caption is empty here; ShowPlayMode fills in caption and picture from the model at the
  // end.
  QToolButton* mode = button("SpBtnMode" + s, "", "PlayMode", false, &TFormMain::SpBtnMode1Click);
  g->addWidget(mode, 3, 0);
  QToolButton* seven =
      button("SpBtnSeven" + s, "7Chord", "7Chord On/Off", true, &TFormMain::SpBtnSeven1Click);
  // Set after the connection is made, which is harmless to the model: the handler listens to
  // clicked, and setChecked does not emit it.
  seven->setChecked(n.Seven);
  g->addWidget(seven, 3, 1);
  g->addWidget(button("SpBtnCreate" + s, "Create", "Randomize", false, &TFormMain::SpBtnCreate1Click), 3, 2);
  // The number in a handler's name does not bind it to that track. Reset, Divide, Solo and Mute
  // use the same handlers in the beat rows, with t telling the rows apart.
  g->addWidget(button("SpBtnReset" + s, "Reset", "Reset", false, &TFormMain::SpBtnReset1Click), 3, 3);
  g->addWidget(button("SpBtnDiv" + s, "Divide", "Divide", false, &TFormMain::SpBtnDiv1Click), 3, 4);
  // Solo and Mute are made without a checked state from the model; ShowSoloMute sets that for all
  // tracks at once.
  g->addWidget(button("SpBtnSolo" + s, "Solo", "Solo", true, &TFormMain::SpBtnSolo0Click), 3, 5);
  g->addWidget(button("SpBtnMute" + s, "Mute", "Mute", true, &TFormMain::SpBtnMute0Click), 3, 6);
  // Each note track plays on the channel of its number; the spin is never shown nor typed into.
  QSpinBox* channel = SpinEdit(row, QString("Spin%1Ch").arg(t), 1, 16, t, "MidiChannel", t);
  channel->hide();
  // Returning true swallows key presses and releases before the spin or its text field gets them.
  HookEvents(channel,
             [](QEvent* e) { return e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease; });
  // Since valueChanged is used, a setValue from code that changes the number runs the handler as
  // well.
  connect(channel, &QSpinBox::valueChanged, this,
          [this, t] { RunGuarded(*this, [&] { Spin1ChChange(t); }); });
  g->addWidget(channel, 3, 7);
  g->addWidget(Label(row, "PanelInstr" + s, ""), 3, 8);
  // Volume is the negated position: -126 is the loudest, 126, and 0 is silence. The slider spans
  // all four grid rows.
  QSlider* vol = TrackBar(row, "TrackBarVol" + s, Qt::Vertical, -126, 0, n.VolumePos, "", t);
  connect(vol, &QSlider::valueChanged, this,
          [this, t] { RunGuarded(*this, [&] { TrackBarVol0Change(t); }); });
  g->addWidget(vol, 0, 9, 4, 1);
  ShowPlayMode(t);
  // Looks the slider up by its object name, so it has to come after the slider is made.
  ShowVolumeHint(t);
}

// Builds one beat row from the model in three grid rows, with the same rules as a note row: the
// starting values go in before the signals are connected, and the names carry the track number. In
// place of root, key and cast it has a drum list and a wave file.
void TFormMain::BuildBeatTrackRow(QWidget* row, int t) {
  const TBeatTrack& b = Song.Beat(t);
  auto* g = new QGridLayout(row);
  g->setContentsMargins(2, 1, 2, 1);
  g->setHorizontalSpacing(3);
  g->setVerticalSpacing(0);
  const QString s = QString::number(t);
  auto button = [&](const QString& name, const QString& caption, const QString& hint, bool toggle,
                    void (TFormMain::*handler)(int)) {
    QToolButton* btn = SpeedButton(row, name, caption, hint, toggle, t);
    HookPreEdit(*this, btn);
    connect(btn, &QToolButton::clicked, this,
            [this, handler, t] { RunGuarded(*this, [&] { (this->*handler)(t); }); });
    return btn;
  };
  // Needs no parent argument, as both spins of a beat row are children of the row itself.
  auto spin = [&](const QString& name, int min, int max, int value, const QString& hint,
                  void (TFormMain::*handler)(int)) {
    QSpinBox* sp = SpinEdit(row, name, min, max, value, hint, t);
    HookPreEdit(*this, sp);
    // Fires for changes from code as well as from the user.
    connect(sp, &QSpinBox::valueChanged, this,
            [this, handler, t] { RunGuarded(*this, [&] { (this->*handler)(t); }); });
    return sp;
  };

  g->addWidget(Label(row, "LblTr" + s + "_0", QString("Track %1").arg(t)), 0, 0);
  // Same scale as in the note rows, negated positions from -126 to 0, here across three grid rows.
  QSlider* vol = TrackBar(row, "TrackBarVol" + s, Qt::Vertical, -126, 0, b.VolumePos, "", t);
  connect(vol, &QSlider::valueChanged, this,
          [this, t] { RunGuarded(*this, [&] { TrackBarVol0Change(t); }); });
  g->addWidget(vol, 0, 7, 3, 1);
  g->addWidget(button("SpBtnRandom" + s, "Randomize", "Randomize", false, &TFormMain::SpBtnRandom5Click), 2,
               0);
  g->addWidget(button("SpBtnDiv" + s, "Divide", "Divide", false, &TFormMain::SpBtnDiv1Click), 2, 1);
  g->addWidget(button("SpBtnSolo" + s, "Solo", "Solo", true, &TFormMain::SpBtnSolo0Click), 2, 2);
  g->addWidget(button("SpBtnMute" + s, "Mute", "Mute", true, &TFormMain::SpBtnMute0Click), 2, 3);
  g->addWidget(button("SpBtnReset" + s, "Reset", "Reset", false, &TFormMain::SpBtnReset1Click), 2, 4);
  g->addWidget(Label(row, "LblTr" + s + "_1", "Beat sound"), 0, 1, 1, 2);
  // The list index is the DrumIndex itself, not the percussion key: index 0 shows key 35. With a
  // wave file set, SpBtnOpenWaveClick stores -1, which means no item is selected.
  QComboBox* drum = ComboBox(row, "CBoxDrum" + s, DrumNames(), b.DrumIndex, "DrumSound", t);
  drum->setEditable(false);
  // A track sounds either a drum or a wave file, so the list is disabled while a file is set.
  // SpBtnOpenWaveClick and SpBtnCloseWaveClick keep to the same rule when the file changes.
  drum->setEnabled(b.WavFile.empty());
  HookPreEdit(*this, drum);
  // activated is the user's choice alone, so selecting the default drum from code does not come
  // back as an edit.
  connect(drum, &QComboBox::activated, this, [this, t] { RunGuarded(*this, [&] { CBoxDrum5Change(t); }); });
  g->addWidget(drum, 1, 1, 1, 2);
  g->addWidget(Label(row, "LblTr" + s + "_4", "Wave sound"), 0, 3, 1, 2);
  auto* wave = new QHBoxLayout();
  wave->setSpacing(2);
  wave->addWidget(button("SpBtnOpen" + s, "Open", "OpenAudioFile", false, &TFormMain::SpBtnOpenWaveClick));
  wave->addWidget(button("SpBtnClose" + s, "x", "CloseAudioFile", false, &TFormMain::SpBtnCloseWaveClick));
  // Shows the file name without its folder; an empty path gives an empty label.
  QLabel* waveName = Label(row, "PanelWave" + s,
                           QString::fromStdString(std::filesystem::path(b.WavFile).filename().string()));
  waveName->setMinimumWidth(80);
  waveName->setFrameShape(QFrame::StyledPanel);
  // The stretch factor of 1 gives the name the width that the two buttons leave over.
  wave->addWidget(waveName, 1);
  g->addLayout(wave, 1, 3, 1, 2);
  g->addWidget(Label(row, "LblTr" + s + "_2", "Sequence"), 0, 5);
  // Uses the same handler as the note rows' Sequence, whereas Density below has a handler of its
  // own for beat tracks.
  g->addWidget(spin("SpinSeq" + s, 1, 5, b.Sequence, "Sequence", &TFormMain::SpinSeq1Change), 1, 5);
  g->addWidget(Label(row, "LblTr" + s + "_3", "Density"), 0, 6);
  g->addWidget(spin("SpinDens" + s, -20, -1, b.Density, "Density", &TFormMain::SpinDens5Change), 1, 6);
  // Comes last for the same reason as in the note row: the slider is found by name.
  ShowVolumeHint(t);
}

}  // namespace qv

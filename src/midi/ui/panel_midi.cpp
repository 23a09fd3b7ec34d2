// The MIDI panel of the main window: channel buttons, master sliders, the on-screen keyboard,
// the staff and the note-name display.
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/form_main.h"
#include "window/ui/widgets.h"
#include "app/window_layout.h"
#include "midi/channel_rules.h"
#include "midi/ui/guarded.h"
#include "midi/ui/key_preview.h"
#include "midi/ui/keyboard_view.h"
#include "midi/ui/staff_view.h"

namespace qv {
namespace {

// Double clicks on the channel buttons and the key handlers of the pitch and modulation sliders.
class TPanelMidiEvents : public QObject {
 public:
  // The form is also the QObject parent and deletes the filter, so BuildPanelMidi keeps no pointer
  // to it and nobody has to free it.
  explicit TPanelMidiEvents(TFormMain* form) : QObject(form), form_(form) {}

 protected:
  // Qt calls this before the watched widget gets the event. A double click on a channel button
  // ends here with true; the key events are handled and then return false, so the slider still
  // does its own key handling afterwards.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Widgets are told apart by object name, so renaming one in BuildPanelMidi cuts off its
    // handler without a compile error. The prefix SpBtnCh fits SpBtnChSelect too, but
    // BuildPanelMidi does not install the filter on that button.
    const QString name = watched->objectName();
    if (event->type() == QEvent::MouseButtonDblClick && name.startsWith("SpBtnCh")) {
      const int tag = Tag(watched);
      Guarded(form_, [&] { form_->SpBtnCh1DblClick(tag); });
      return true;
    }
    if (event->type() == QEvent::KeyPress && name == "TrackBarMPitch")
      Guarded(form_, [&] { form_->TrackBarMPitchKeyDown(); });
    // A held key makes Qt deliver repeated release events as well. Without this test
    // TrackBarMPitchKeyUp would run again and again while the key is still down.
    if (event->type() == QEvent::KeyRelease && name == "TrackBarMPitch" &&
        !static_cast<QKeyEvent*>(event)->isAutoRepeat())
      Guarded(form_, [&] { form_->TrackBarMPitchKeyUp(); });
    if (event->type() == QEvent::KeyPress && name == "TrackBarMMod")
      Guarded(form_, [&] { form_->TrackBarMModKeyDown(); });
    return false;
  }

 private:
  TFormMain* form_;
};

QLabel* NotePanel(QWidget* parent, const char* name) {
  QLabel* l = Label(parent, name, "");
  // The fixed size keeps the row from shifting as the text gets longer or shorter.
  l->setFixedSize(100, 22);
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setAlignment(Qt::AlignCenter);
  l->setStyleSheet("background:#FFFEF0; color:#00DFDF; font-family:Tahoma; font-size:13px");
  return l;
}

}  // namespace

// Fills the row from left to right: channel buttons over the keyboard, master sliders, note names,
// staff. The sliders and mode buttons are connected at the end because Ctl looks them up by name,
// so they must exist by then.
void TFormMain::BuildPanelMidi(QVBoxLayout* column) {
  auto* events = new TPanelMidiEvents(this);
  QFrame* midi = Panel(this, "PanelMidi", kPanelMidiHeight);
  auto* row = new QHBoxLayout(midi);
  row->setContentsMargins(1, 1, 1, 1);
  row->setSpacing(2);

  // Channel buttons above, the keyboard under them.
  QFrame* mkeys = Panel(midi, "PanelMKeys");
  mkeys->setFrameShape(QFrame::NoFrame);
  auto* kcol = new QVBoxLayout(mkeys);
  kcol->setContentsMargins(0, 0, 0, 0);
  kcol->setSpacing(0);
  QFrame* chBtns = Panel(mkeys, "PanelChBtns");
  chBtns->setFrameShape(QFrame::NoFrame);
  auto* grid = new QGridLayout(chBtns);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  for (int ch = 1; ch <= kChannels; ++ch) {
    // Channels counts from 0 while ch counts from 1: channel 1 reads Channels[0].
    const int program = Song.Channels[ch - 1].Instr;
    QToolButton* b =
        SpeedButton(chBtns, QString("SpBtnCh%1").arg(ch), QString::fromStdString(ChannelCaption(ch, program)),
                    QString::fromStdString(ChannelHint(ch, program)), true, ch - 1);
    // A row of eight buttons comes to 4 * 86 + 4 * 85 = 684 pixels.
    b->setFixedSize(ch % 2 ? 86 : 85, 28);
    b->setStyleSheet("color:maroon; font-family:'Arial Narrow'");
    b->setChecked(ch == 1);
    b->installEventFilter(events);
    // Qt flips a checkable button before it emits clicked. The flip is undone before SpBtnCh1Click
    // runs, so that handler finds the buttons as they were before the click and has to move the
    // check mark itself.
    connect(b, &QToolButton::clicked, this, [this, b] {
      b->setChecked(!b->isChecked());  // the buttons show the current channel, not the click
      Guarded(this, [&] { SpBtnCh1Click(Tag(b)); });
    });
    // Eight buttons to a row: channel 8 goes to row 0, column 7, and channel 9 to row 1, column 0.
    grid->addWidget(b, (ch - 1) / 8, (ch - 1) % 8);
  }
  kcol->addWidget(chBtns);
  auto* keysScroll = Named<QScrollArea>(mkeys, "ScrollBoxKeys");
  keysScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  keysScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  keysScroll->setFrameShape(QFrame::NoFrame);
  keysScroll->setFixedSize(676, 80);
  auto* keysPanel = Named<QWidget>(keysScroll, "PanelKeys");
  // 1600 pixels in a view 676 wide, so the keys scroll sideways. In height the panel takes 59 of
  // the view's 80 pixels, which leaves 21 for the scroll bar that is always on.
  keysPanel->setFixedSize(1600, 59);
  keysPanel->setStyleSheet("background:#D6E2DD");
  KeyboardMain = new TKeyboardView(MainKeyboard(), "Key", &MainBaseColor, 13, keysPanel);
  KeyboardMain->setObjectName("KeyboardMain");
  connect(KeyboardMain, &TKeyboardView::KeyPressed, this,
          [this](int note) { Guarded(this, [&] { Key36MouseDown(note); }); });
  connect(KeyboardMain, &TKeyboardView::KeyReleased, this,
          [this](int note) { Guarded(this, [&] { Key36MouseUp(note); }); });
  keysScroll->setWidget(keysPanel);
  kcol->addWidget(keysScroll);
  row->addWidget(mkeys);

  // Master sliders and the mode buttons.
  QFrame* sliders = Panel(midi, "PanelMSliders");
  auto* sl = new QGridLayout(sliders);
  sl->setContentsMargins(2, 0, 2, 0);
  sl->setVerticalSpacing(0);
  struct SliderDef {
    const char* name;
    const char* label;
    const char* hint;
    Qt::Orientation o;
    int min, max, pos;
  };
  // The last number is the start position. These and the 63 of the pan slider are the positions
  // TChannelPart::SpBtnMResetClick goes back to, so change them in both places.
  const SliderDef defs[] = {
      {"TrackBarMVol", "Volume", "KeyboardVolume", Qt::Vertical, kMVolMin, kMVolMax, -126},
      {"TrackBarMMod", "Modulation", "KeyboardModulation", Qt::Vertical, kMModMin, kMModMax, 0},
      {"TrackBarMPitch", "Pitch", "KeyboardPitch", Qt::Vertical, kMPitchMin, kMPitchMax, 0}};
  int col = 0;
  for (const SliderDef& d : defs) {
    sl->addWidget(Label(sliders, QString("Lbl") + d.name, d.label), 0, col, Qt::AlignHCenter);
    QSlider* s = TrackBar(sliders, d.name, d.o, d.min, d.max, d.pos, d.hint);
    s->setFixedHeight(100);
    // The slider spans rows 1 to 3, beside the pan slider in row 1 and the buttons in rows 2 and
    // 3.
    sl->addWidget(s, 1, col, 3, 1, Qt::AlignHCenter);
    ++col;
  }
  // The loop has left col at 3, so the balance controls and the buttons take columns 3 and 4. A
  // further entry in defs moves them along by itself.
  sl->addWidget(Label(sliders, "LblTrackBarMPan", "Balance"), 0, col, Qt::AlignHCenter);
  QSlider* pan = TrackBar(sliders, "TrackBarMPan", Qt::Horizontal, kMPanMin, kMPanMax, 63, "KeyboardBalance");
  pan->setFixedWidth(110);
  sl->addWidget(pan, 1, col, 1, 2);
  sl->addWidget(SpeedButton(sliders, "SpBtnMReset", "Reset", "ResetSliders"), 2, col);
  sl->addWidget(SpeedButton(sliders, "SpBtnNotesOff", "NotesOff", "NotesOff"), 2, col + 1);
  sl->addWidget(SpeedButton(sliders, "SpBtnVelocity", "Vel", "KeyVelocity On/Off", true), 3, col);
  sl->addWidget(SpeedButton(sliders, "SpBtnChSelect", "ChSel", "KeyboardChSelect On/Off", true), 3, col + 1);
  QToolButton* enlarge = SpeedButton(sliders, "SpBtnEnlarge", "Keys", "Show/HideLargeKeyboard");
  sl->addWidget(enlarge, 0, col + 1);
  QSpinBox* spin = SpinEdit(sliders, "SpinEditCh", 1, 16, 1, "MIDI channel");
  // Hidden, but its valueChanged is connected below, so a new value set from code still runs
  // SpinEditChChange.
  spin->hide();
  row->addWidget(sliders);

  QFrame* names = Panel(midi, "PanelNoteNames");
  names->setFrameShape(QFrame::NoFrame);
  auto* nl = new QVBoxLayout(names);
  nl->setContentsMargins(0, 4, 0, 4);
  PanelNotes = NotePanel(names, "PanelNotes");
  nl->addWidget(PanelNotes);
  nl->addWidget(NotePanel(names, "PanelANotes"));
  nl->addStretch(1);
  row->addWidget(names);
  // The stretch takes up the spare width and pushes the staff to the right end of the row.
  row->addStretch(1);

  QFrame* notes = Panel(midi, "PanelNot1");
  // Room for the staff's fixed 122 pixels and the side margins of 3 + 3, with 2 to spare.
  notes->setFixedWidth(130);
  auto* stl = new QVBoxLayout(notes);
  stl->setContentsMargins(3, 2, 3, 2);
  Staff = new TStaffView(notes);
  stl->addWidget(Staff);
  row->addWidget(notes);
  column->addWidget(midi);

  // Sliders and spin edits set from code to a new value run their handlers, as the user's moves do.
  auto bind = [this](QSlider* s, void (TFormMain::*handler)()) {
    // The handler is captured by value because the connection outlives this call of bind. Setting
    // a slider to the position it already has emits nothing; TChannelPart::SetAndRun covers that
    // case.
    connect(s, &QSlider::valueChanged, this, [this, handler] { Guarded(this, [&] { (this->*handler)(); }); });
  };
  // Connected only after the sliders have their ranges and start positions, so building the panel
  // does not run the change handlers.
  bind(Ctl<QSlider>("TrackBarMVol"), &TFormMain::TrackBarMVolChange);
  bind(Ctl<QSlider>("TrackBarMPan"), &TFormMain::TrackBarMPanChange);
  bind(Ctl<QSlider>("TrackBarMMod"), &TFormMain::TrackBarMModChange);
  bind(Ctl<QSlider>("TrackBarMPitch"), &TFormMain::TrackBarMPitchChange);
  Ctl<QSlider>("TrackBarMPitch")->installEventFilter(events);
  Ctl<QSlider>("TrackBarMMod")->installEventFilter(events);
  connect(spin, &QSpinBox::valueChanged, this, [this] { Guarded(this, [&] { SpinEditChChange(); }); });
  auto click = [this](const char* name, void (TFormMain::*handler)()) {
    connect(Ctl<QToolButton>(name), &QToolButton::clicked, this,
            [this, handler] { Guarded(this, [&] { (this->*handler)(); }); });
  };
  click("SpBtnMReset", &TFormMain::SpBtnMResetClick);
  click("SpBtnNotesOff", &TFormMain::SpBtnNotesOffClick);
  click("SpBtnVelocity", &TFormMain::SpBtnVelocityClick);
  click("SpBtnChSelect", &TFormMain::SpBtnChSelectClick);
  click("SpBtnEnlarge", &TFormMain::SpBtnEnlargeClick);

  keyPreview_ = new TKeyPreview(this);
}

}  // namespace qv

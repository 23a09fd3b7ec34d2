// The MIDI panel of the main window: channel buttons, master sliders, the on-screen keyboard,
// the staff and the note-name display.
#include "midi/ui/channel_part.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "window/window_layout.h"
#include "midi/channel_rules.h"
#include "midi/ui/key_preview.h"
#include "midi/ui/keyboard_view.h"
#include "midi/ui/staff_view.h"
#include "song/song_types.h"
#include "window/ui/accessible.h"
#include "window/ui/guarded.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"

namespace qv {
namespace {

// The fixed size keeps the panel's layout still while note names of different lengths come and go.
QLabel* NotePanel(QWidget* parent, const char* name) {
  QLabel* l = Label(parent, name, "");
  l->setFixedSize(100, 22);
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setAlignment(Qt::AlignCenter);
  l->setStyleSheet("background:#FFFEF0; color:#00DFDF; font-family:Tahoma; font-size:13px");
  return l;
}

// The sliders of what the keyboard plays: "Keyboard volume".
QString KeyboardControlName(const QString& what) { return "Keyboard " + what.toLower(); }

}  // namespace

TChannelPart::TChannelPart(IWindowContext& context, IChannelHost& host) : TWindowPart(context, host) {}

TChannelPart::~TChannelPart() = default;

// Serves the channel buttons, the pitch slider and the modulation slider. The buttons get this
// filter before BuildSliders makes the sliders; until then pitch_ and mod_ are null and match no
// watched object.
bool TChannelPart::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  // The first click of the pair has already run SpBtnCh1Click, so the channel is current when its
  // properties open. Returning true keeps the event from the button, which would take it as a
  // second press and click again.
  if (type == QEvent::MouseButtonDblClick && watched->objectName().startsWith("SpBtnCh")) {
    const int tag = Tag(watched);
    Guarded(context_.Dialogs(), [&] { SpBtnCh1DblClick(tag); });
    return true;
  }
  if (watched == pitch_) {
    if (type == QEvent::KeyPress) Guarded(context_.Dialogs(), [&] { TrackBarMPitchKeyDown(); });
    // A held key sends auto-repeated releases as well. Without this test each of them would run
    // PitchReset while the key is still down. The type is tested first because the cast holds only
    // for key events.
    if (type == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
      Guarded(context_.Dialogs(), [&] { TrackBarMPitchKeyUp(); });
  }
  if (watched == mod_ && type == QEvent::KeyPress) Guarded(context_.Dialogs(), [&] { TrackBarMModKeyDown(); });
  // False lets the slider handle the key itself, so the key-down handlers above run before Qt
  // moves it.
  return false;
}

// Must run before the methods that use the panel's controls, such as StatusCh and SpinChannel:
// they follow pointers set here and in BuildSliders without testing them. The row is filled from
// left to right in the order of the addWidget calls.
QFrame* TChannelPart::BuildPanel(QWidget* parent) {
  QFrame* midi = Panel(parent, "PanelMidi", kPanelMidiHeight);
  panel_ = midi;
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
    const int program = context_.Song().Channels[ch - 1].Instr;
    QToolButton* b =
        SpeedButton(chBtns, QString("SpBtnCh%1").arg(ch), QString::fromStdString(ChannelCaption(ch, program)),
                    QString::fromStdString(ChannelHint(ch, program)), true, ch - 1);
    // Odd channels are one pixel wider, so a row of eight takes 4 * 86 + 4 * 85 = 684 pixels.
    b->setFixedSize(ch % 2 ? 86 : 85, 28);
    b->setStyleSheet("color:maroon; font-family:'Arial Narrow'");
    // Agrees with the spin edit, which BuildSliders starts at channel 1.
    b->setChecked(ch == 1);
    b->installEventFilter(this);
    // Qt flips a checkable button before it emits clicked. Flipping it back leaves the old channel
    // shown when SpBtnCh1Click returns early because of Progress; otherwise StatusCh checks the
    // new button. setChecked emits no clicked, so this does not call itself.
    connect(b, &QToolButton::clicked, this, [this, b] {
      b->setChecked(!b->isChecked());  // the buttons show the current channel, not the click
      Guarded(context_.Dialogs(), [&] { SpBtnCh1Click(Tag(b)); });
    });
    // Two rows of eight: channel 10 goes to row 1, column 1, counted from 0.
    grid->addWidget(b, (ch - 1) / 8, (ch - 1) % 8);
    channelButtons_[ch - 1] = b;
  }
  kcol->addWidget(chBtns);
  auto* keysScroll = keysScroll_ = Named<QScrollArea>(mkeys, "ScrollBoxKeys");
  keysScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  keysScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  keysScroll->setFrameShape(QFrame::NoFrame);
  // Shows 676 of the panel's 1600 pixels at a time. The height leaves 80 - 59 = 21 pixels below
  // the keys for the scroll bar, which is always on.
  keysScroll->setFixedSize(676, 80);
  auto* keysPanel = Named<QWidget>(keysScroll, "PanelKeys");
  keysPanel->setFixedSize(1600, 59);
  keysPanel->setStyleSheet("background:#D6E2DD");
  KeyboardMain = new TKeyboardView(MainKeyboard(), "Key", &MainBaseColor, 13, keysPanel);
  KeyboardMain->setObjectName("KeyboardMain");
  connect(KeyboardMain, &TKeyboardView::KeyPressed, this,
          [this](int note) { Guarded(context_.Dialogs(), [&] { Key36MouseDown(note); }); });
  connect(KeyboardMain, &TKeyboardView::KeyReleased, this,
          [this](int note) { Guarded(context_.Dialogs(), [&] { Key36MouseUp(note); }); });
  keysScroll->setWidget(keysPanel);
  kcol->addWidget(keysScroll);
  row->addWidget(mkeys);

  // Appends the slider panel to midi's layout, so the place of this call puts it between the
  // keyboard and the note names.
  BuildSliders(midi);

  QFrame* names = Panel(midi, "PanelNoteNames");
  names->setFrameShape(QFrame::NoFrame);
  auto* nl = new QVBoxLayout(names);
  nl->setContentsMargins(0, 4, 0, 4);
  PanelNotes = NotePanel(names, "PanelNotes");
  nl->addWidget(PanelNotes);
  PanelANotes = NotePanel(names, "PanelANotes");
  nl->addWidget(PanelANotes);
  nl->addStretch(1);
  row->addWidget(names);
  // Takes up the spare width, which pushes the staff to the right edge.
  row->addStretch(1);

  QFrame* notes = Panel(midi, "PanelNot1");
  notes->setFixedWidth(130);
  auto* stl = new QVBoxLayout(notes);
  stl->setContentsMargins(3, 2, 3, 2);
  Staff = new TStaffView(notes);
  stl->addWidget(Staff);
  row->addWidget(notes);

  keyPreview_ = new TKeyPreview(context_, *this);
  // Comes last, when the panel's control pointers are all set.
  PublishMidiInRoute();
  return midi;
}

// Master sliders and the mode buttons.
void TChannelPart::BuildSliders(QFrame* midi) {
  QFrame* sliders = Panel(midi, "PanelMSliders");
  auto* sl = new QGridLayout(sliders);
  sl->setContentsMargins(2, 0, 2, 0);
  sl->setVerticalSpacing(0);
  struct SliderDef {
    QSlider** slider;
    const char* name;
    const char* label;
    const char* hint;
    int min, max, pos;
  };
  // Each row points at the member that receives its slider, so one loop makes all three. The
  // volume position is negated as in StatusCh: -126 stands for volume 126.
  const SliderDef defs[] = {
      {&volume_, "TrackBarMVol", "Volume", "KeyboardVolume", kMVolMin, kMVolMax, -126},
      {&mod_, "TrackBarMMod", "Modulation", "KeyboardModulation", kMModMin, kMModMax, 0},
      {&pitch_, "TrackBarMPitch", "Pitch", "KeyboardPitch", kMPitchMin, kMPitchMax, 0}};
  int col = 0;
  for (const SliderDef& d : defs) {
    sl->addWidget(Label(sliders, QString("Lbl") + d.name, d.label), 0, col, Qt::AlignHCenter);
    QSlider* s = TrackBar(sliders, d.name, Qt::Vertical, d.min, d.max, d.pos, d.hint);
    s->setFixedHeight(100);
    SetAccessible(s, KeyboardControlName(d.label));
    sl->addWidget(s, 1, col, 3, 1, Qt::AlignHCenter);
    *d.slider = s;
    ++col;
  }
  // col is 3 after the loop. The balance slider spans columns 3 and 4 of row 1, beside the upright
  // sliders that span rows 1 to 3, and the buttons fill the cells around it.
  sl->addWidget(Label(sliders, "LblTrackBarMPan", "Balance"), 0, col, Qt::AlignHCenter);
  pan_ = TrackBar(sliders, "TrackBarMPan", Qt::Horizontal, kMPanMin, kMPanMax, 63, "KeyboardBalance");
  pan_->setFixedWidth(110);
  SetAccessible(pan_, KeyboardControlName("Balance"));
  sl->addWidget(pan_, 1, col, 1, 2);
  QToolButton* reset = SpeedButton(sliders, "SpBtnMReset", "Reset", "ResetSliders");
  sl->addWidget(reset, 2, col);
  QToolButton* notesOff = SpeedButton(sliders, "SpBtnNotesOff", "NotesOff", "NotesOff");
  sl->addWidget(notesOff, 2, col + 1);
  velocity_ = SpeedButton(sliders, "SpBtnVelocity", "Vel", "KeyVelocity On/Off", true);
  sl->addWidget(velocity_, 3, col);
  chSelect_ = SpeedButton(sliders, "SpBtnChSelect", "ChSel", "KeyboardChSelect On/Off", true);
  sl->addWidget(chSelect_, 3, col + 1);
  QToolButton* enlarge = SpeedButton(sliders, "SpBtnEnlarge", "Keys", "Show/HideLargeKeyboard");
  sl->addWidget(enlarge, 0, col + 1);
  // Hidden, but still what switches the channel: SpBtnCh1Click sets it and its valueChanged runs
  // SpinEditChChange. The range 1 to 16 keeps SpinChange's Channels[c - 1] within the array.
  channel_ = SpinEdit(sliders, "SpinEditCh", 1, 16, 1, "MIDI channel");
  channel_->hide();
  SetAccessible(reset, "Reset keyboard sliders");
  SetAccessible(notesOff, "All notes off");
  SetAccessible(velocity_, "Key velocity");
  SetAccessible(chSelect_, "Keyboard selects channel");
  SetAccessible(enlarge, "Show or hide the large keyboard");
  NameSettingControls({channel_});
  midi->layout()->addWidget(sliders);

  // Sliders and spin edits set from code to a new value run their handlers, as the user's moves do.
  auto bind = [this](QSlider* s, void (TChannelPart::*handler)()) {
    // Qt emits valueChanged only when the position really changes; setting a slider to where it
    // stands runs no handler.
    connect(s, &QSlider::valueChanged, this,
            [this, handler] { Guarded(context_.Dialogs(), [&] { (this->*handler)(); }); });
  };
  // Bound after the sliders have their starting positions, so building the panel runs none of
  // these handlers.
  bind(volume_, &TChannelPart::TrackBarMVolChange);
  bind(pan_, &TChannelPart::TrackBarMPanChange);
  bind(mod_, &TChannelPart::TrackBarMModChange);
  bind(pitch_, &TChannelPart::TrackBarMPitchChange);
  pitch_->installEventFilter(this);
  mod_->installEventFilter(this);
  connect(channel_, &QSpinBox::valueChanged, this,
          [this] { Guarded(context_.Dialogs(), [&] { SpinEditChChange(); }); });
  auto click = [this](QToolButton* b, auto handler) {
    // The handler is captured by value because the lambdas passed below are temporaries, gone long
    // before a click comes.
    connect(b, &QToolButton::clicked, this, [this, handler] { Guarded(context_.Dialogs(), [&] { handler(*this); }); });
  };
  click(reset, [](TChannelPart& p) { p.SpBtnMResetClick(); });
  click(notesOff, [](TChannelPart& p) { p.SpBtnNotesOffClick(); });
  click(velocity_, [](TChannelPart& p) { p.SpBtnVelocityClick(); });
  click(chSelect_, [](TChannelPart& p) { p.SpBtnChSelectClick(); });
  click(enlarge, [](TChannelPart& p) { p.host_.ToggleLargeKeyboard(); });
}

// Reads the spin edit and not FChannel, which moves through the channels while SpinChange runs.
// CBoxMOutChange sets FChannel back from this value after a device change.
int TChannelPart::SpinChannel() const { return channel_->value(); }

}  // namespace qv

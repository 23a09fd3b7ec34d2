// The main window's lyrics handlers: thin forwards to the lyrics panel, and its wiring.
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>

#include "app/ui/form_main.h"
#include "lyrics/ui/lyrics_panel.h"
#include "midi/ui/guarded.h"

namespace qv {
namespace {

// Colours of the font list, as the files keep them ($BBGGRR).
constexpr std::pair<const char*, TColor> kLyricsColors[] = {
    {"Navy", 0x800000},  {"Black", 0x000000},  {"Maroon", 0x000080},  {"Green", 0x008000},
    {"Olive", 0x008080}, {"Purple", 0x800080}, {"Teal", 0x808000},    {"Gray", 0x808080},
    {"Red", 0x0000FF},   {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Lime", 0x00FF00}};

}  // namespace

void TFormMain::InitLyrics() {
  // Comes first: this object is the event filter installed below, and the slots call through
  // Lyrics without a check.
  Lyrics = new TLyricsPanel(*this);
  // A name with no button in the window is skipped. The memo and the two combo boxes further down
  // are used unchecked and must exist.
  auto button = [this](const char* name, auto slot) {
    if (auto* b = Ctl<QToolButton>(name)) connect(b, &QToolButton::clicked, this, slot);
  };
  button("SpBtnAddToA", &TFormMain::SpBtnAddToAClick);
  button("SpBtnRemoveATxt", &TFormMain::SpBtnRemoveATxtClick);
  button("SpBtnOpenATxt", &TFormMain::SpBtnOpenATxtClick);
  button("SpBtnCloseATxt", &TFormMain::SpBtnCloseATxtClick);
  button("SpBtnSaveATxt", &TFormMain::SpBtnSaveATxtClick);
  auto action = [this](const char* name, auto slot) {
    if (auto* a = findChild<QAction*>(name)) connect(a, &QAction::triggered, this, slot);
  };
  // Menu entry and button share one slot, so both act alike.
  action("MenuOpenText", &TFormMain::SpBtnOpenATxtClick);
  action("MenuCloseText", &TFormMain::SpBtnCloseATxtClick);
  const std::pair<const char*, const char*> edits[] = {
      {"MenuUndoText", "undo"},     {"MenuCutText", "cut"},          {"MenuCopyText", "copy"},
      {"MenuPasteText", "paste"},   {"MenuSelectAllText", "select"}, {"MenuDeleteSelection", "delete"},
      {"SpBtnCutATxt", "cut"},      {"SpBtnCopyATxt", "copy"},       {"SpBtnPasteATxt", "paste"},
      {"SpBtnDelSelATxt", "delete"}};
  // Each name is tried as an action and as a button, so one table serves both kinds.
  for (auto [name, command] : edits) {
    // command is captured by value, as a pointer to a string literal that outlives the connection;
    // a reference to the loop variable would be left dangling.
    auto run = [this, command] { Guarded(this, [&] { Lyrics->EditCommand(command); }); };
    if (auto* a = findChild<QAction*>(name)) connect(a, &QAction::triggered, this, run);
    if (auto* b = Ctl<QToolButton>(name)) connect(b, &QToolButton::clicked, this, run);
  }
  auto* memo = Ctl<QPlainTextEdit>("MemoATxt");
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // textChanged also fires when code sets the text, so loading a text raises the flag as well.
  connect(memo, &QPlainTextEdit::textChanged, this, [this] { App.Undo.TextChanged = true; });
  // Pending lyrics edits become an undo step of their own before these controls act.
  for (const char* name : {"SpBtnOpenATxt", "SpBtnCloseATxt", "SpBtnOpenFile0", "SpBtnCloseFile0",
                           "ColorBoxATxt", "ComboBoxATxt"})
    if (auto* w = Ctl<QWidget>(name)) w->installEventFilter(Lyrics);

  auto* colors = Ctl<QComboBox>("ColorBoxATxt");
  {
    // clear and the first addItem can move the current index; the block keeps that from any
    // handler already connected.
    const QSignalBlocker block(colors);
    colors->clear();
    // The colour number is stored as the item's data. The first item added to an empty box becomes
    // the current one, here Navy.
    for (auto [name, color] : kLyricsColors) colors->addItem(name, static_cast<uint>(color));
  }
  connect(colors, &QComboBox::currentIndexChanged, this,
          [this] { Guarded(this, [this] { Lyrics->ColorBoxATxtChange(); }); });
  connect(Ctl<QComboBox>("ComboBoxATxt"), &QComboBox::currentIndexChanged, this,
          [this] { Guarded(this, [this] { Lyrics->ComboBoxATxtChange(); }); });
  Lyrics->ApplyFont();
}

// Saves pending edits before a watched control acts. The buttons do it on the mouse press, which
// comes ahead of their click; the two combo boxes do it when the pointer enters them.
bool TLyricsPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Enter) {
    const QString name = watched->objectName();
    const bool enter = name == "ColorBoxATxt" || name == "ComboBoxATxt";
    // True for a press on a button and for Enter on a combo box; Enter on a button or a press on a
    // combo box saves nothing.
    if ((event->type() == QEvent::Enter) == enter) Guarded(&f_, [this] { f_.SaveUndoText(); });
  }
  // The event is not swallowed here, so the click or the opening of the list still takes place.
  return QObject::eventFilter(watched, event);
}

void TFormMain::LoadTimingFor(const std::string& audioPath) {
  // The path is captured by reference, which holds only while Guarded runs the function before it
  // returns.
  Guarded(this, [&] { Lyrics->LoadTimingFor(audioPath); });
}

void TFormMain::LyricsAudioClosed() {
  Guarded(this, [this] { Lyrics->AudioClosed(); });
}

void TFormMain::LyricsAudioEnded() {
  QPointer<TFormMain> self(this);
  // Queued, so the caller returns first and the stop runs from the event loop of this object's
  // thread.
  QMetaObject::invokeMethod(
      this,
      [self] {
        // The run may have ended between the posting and this call, so AddProgress is read here
        // and not earlier; self is null once the window is gone.
        if (!self || !self->App.AddProgress) return;
        // Set ahead of the click, so the stop handler already finds it on.
        self->App.Transport.Stoppa = true;
        self->Transport().SpBtnStopClick();
      },
      Qt::QueuedConnection);
}

void TFormMain::SpBtnAddToAClick() {
  Guarded(this, [this] { Lyrics->SpBtnAddToAClick(); });
}
void TFormMain::SpBtnRemoveATxtClick() {
  Guarded(this, [this] { Lyrics->SpBtnRemoveATxtClick(); });
}
void TFormMain::SpBtnOpenATxtClick() {
  Guarded(this, [this] { Lyrics->SpBtnOpenATxtClick(); });
}
void TFormMain::SpBtnCloseATxtClick() {
  Guarded(this, [this] { Lyrics->SpBtnCloseATxtClick(); });
}
void TFormMain::SpBtnSaveATxtClick() {
  Guarded(this, [this] { Lyrics->SpBtnSaveATxtClick(); });
}
// The two saves run without Guarded, so an exception from them reaches the caller.
void TFormMain::SaveTextAs() { Lyrics->SaveTextAs(); }
void TFormMain::SaveText() { Lyrics->SaveText(); }
void TFormMain::TimerAKarTimer() {
  Guarded(this, [this] { Lyrics->TimerAKarTimer(); });
}
void TFormMain::TimerFormTimer() {
  Guarded(this, [this] { Lyrics->TimerFormTimer(); });
}

}  // namespace qv

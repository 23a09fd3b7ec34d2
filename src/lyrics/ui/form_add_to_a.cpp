/*
 * Lets the user cut the words of a timing run into syllables and hands the run on with the chosen
 * mode. Divide shows the list modally; the editor applies each key itself, and on the key's
 * release eventFilter compares the result with run_->Copy, the last accepted list, then accepts it
 * or puts Copy back. Accepting and undoing keep WordList and Copy equal, and history_ holds the
 * lists before them. Both buttons set closing_ before the dialog closes and then call lyrics_,
 * which either starts the wait for the guide or cancels the run.
 */
#include "lyrics/ui/form_add_to_a.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "lyrics/lyrics_words.h"
#include "lyrics/ui/lyrics_part.h"
#include "platform/dialogs.h"
#include "window/app_state.h"
#include "window/ui/accessible.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"

namespace qv {
namespace {

constexpr const char* kDivisionHelp =
    "The words of the song are on the right.\n"
    "They may be divided into syllables, or choose \"Add words\" or \"Add rows\" to go on without "
    "division.\n\nHow to divide words?\n\nFor example: banana\nba\nna\nna\n\nFor example: "
    "longest\nlong\nest\n\n"
    "The words \"love\" and \"and\" cannot be divided.";

QString Joined(const TLines& lines) {
  QStringList out;
  for (const auto& l : lines) out << QString::fromStdString(l);
  return out.join('\n');
}

// Keys that can move the caret or break a line. Backspace, Delete and letters are not among them,
// so their effect is taken back on release.
bool IsDivisionKey(int key) {
  return key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down ||
         key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

TFormAddToA::TFormAddToA(IWindowContext& context, TLyricsPart& lyrics)
    : QDialog(&context.Window(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ctx_(context),
      lyrics_(lyrics) {
  setObjectName("FormAddToA");
  setWindowTitle("Add lyrics to audio file");
  setFixedSize(494, 541);
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QMenuBar(this);
  QMenu* edit = bar->addMenu("Edit");
  QAction* undo = edit->addAction("Undo");
  undo->setObjectName("MenuUndo");
  connect(undo, &QAction::triggered, this, &TFormAddToA::MenuUndoClick);
  layout->setMenuBar(bar);

  auto* row = new QHBoxLayout;
  auto* help = Named<QPlainTextEdit>(this, "Memo1");
  help->setReadOnly(true);
  help->setPlainText(kDivisionHelp);
  row->addWidget(help, 1);
  SetAccessible(help, "How lyrics are divided");
  MemoWords = Named<QPlainTextEdit>(this, "MemoWords");
  MemoWords->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font(LyricsFontFamily());
  font.setPixelSize(16);
  if (font.family() != LyricsFontFamily()) font.setItalic(true);
  MemoWords->setFont(font);
  QPalette pal = MemoWords->palette();
  pal.setColor(QPalette::Text, QColor(0, 0, 128));
  MemoWords->setPalette(pal);
  // Key events arrive at the editor and mouse events at its viewport, so the filter is installed
  // on both.
  MemoWords->installEventFilter(this);
  // The list changes by its keys only, which are checked: no pasting by menu, drop or middle click.
  MemoWords->setContextMenuPolicy(Qt::NoContextMenu);
  MemoWords->setAcceptDrops(false);
  MemoWords->viewport()->installEventFilter(this);
  row->addWidget(MemoWords, 1);
  SetAccessible(MemoWords, "Lyrics divided for timing");
  MemoCopy = Named<QPlainTextEdit>(this, "MemoCopy");
  MemoCopy->hide();
  SetAccessible(MemoCopy, "Copy of the lyrics");
  layout->addLayout(row, 1);

  auto* buttons = new QHBoxLayout;
  auto* cont = SpeedButton(this, "SpBtnContinue", "Continue", "Continue");
  ComboBoxAdd = ComboBox(this, "ComboBoxAdd", {"Add syllables", "Add words", "Add rows"}, 0);
  auto* cancel = SpeedButton(this, "SpBtnCancel", "Cancel", "Cancel");
  connect(cont, &QToolButton::clicked, this, &TFormAddToA::SpBtnContinueClick);
  connect(cancel, &QToolButton::clicked, this, &TFormAddToA::SpBtnCancelClick);
  buttons->addWidget(cont);
  SetAccessible(ComboBoxAdd, "What each key adds");
  buttons->addWidget(ComboBoxAdd);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  ctx_.App().FrmAddToAReady = true;
}

TLines TFormAddToA::Words() const {
  const QString text = MemoWords->toPlainText();
  TLines lines;
  // split would turn an empty text into one empty entry; an empty list is returned instead.
  if (text.isEmpty()) return lines;
  for (const QString& l : text.split('\n')) lines.push_back(l.toStdString());
  return lines;
}

void TFormAddToA::ShowWords(const TLines& words) {
  MemoWords->setPlainText(Joined(words));
  MemoWords->repaint();
}

void TFormAddToA::ClearLists() {
  MemoWords->clear();
  MemoCopy->clear();
  history_.clear();
}

void TFormAddToA::Divide(TLyricRun& run) {
  run_ = &run;
  // The window is used again for later divisions, and an earlier Continue or Cancel left closing_
  // set; Esc would then do nothing.
  closing_ = false;
  history_.clear();
  ShowWords(run.WordList);
  MemoCopy->setPlainText(Joined(run.WordList));
  // Both lists must agree before the first key, because the filter measures each edit against
  // Copy.
  run.Copy = run.WordList;
  MemoWords->setFocus();
  exec();
}

void TFormAddToA::Accept(const TLines& words) {
  if (!run_) return;
  // The old list goes to history_ before Copy is overwritten; an unchanged list adds no undo step.
  if (words != run_->Copy) history_.push_back(run_->Copy);
  run_->WordList = run_->Copy = words;
  MemoCopy->setPlainText(Joined(words));
}

void TFormAddToA::Undo2() {
  if (run_) ShowWords(run_->Copy);
  ctx_.Dialogs().ShowMessage(kOnlyDivision);
}

void TFormAddToA::MenuUndoClick() {
  if (!run_ || history_.empty()) return;
  // A copy, because pop_back destroys the element.
  const TLines back = history_.back();
  history_.pop_back();
  run_->WordList = run_->Copy = back;
  ShowWords(back);
  MemoCopy->setPlainText(Joined(back));
}

bool TFormAddToA::eventFilter(QObject* watched, QEvent* event) {
  if (MemoWords && watched == MemoWords->viewport()) {
    const bool middle = (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) &&
                        static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton;
    return middle || QDialog::eventFilter(watched, event);
  }
  if (watched != MemoWords || !run_) return QDialog::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    // The editor has not acted on the key yet, so it is only noted here. A change counts when both
    // this press and the next release are of division keys.
    readyChange_ = IsDivisionKey(static_cast<QKeyEvent*>(event)->key());
  } else if (event->type() == QEvent::KeyRelease) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const TLines words = Words();
    const bool ready = readyChange_ && IsDivisionKey(key);
    readyChange_ = false;
    if (!ready) {
      Undo2();  // any other key, a modifier alone too, ends with the last accepted list
    } else if (words == run_->Copy) {
      // the caret moved
    } else if (DivisionAccepted(run_->Copy, words)) {
      Accept(words);
    } else if (std::none_of(words.begin(), words.end(), IsEmptyEntry)) {
      ShowWords(run_->Copy);  // a Return that replaced a selection is taken back quietly
    } else {
      // An empty or one-blank entry, as from Return at the very start of a word or right before
      // its blank, is refused with the message.
      Undo2();
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFormAddToA::SpBtnContinueClick() {
  closing_ = true;
  // The order of the combo box must follow the values of ELyricMode; with nothing selected, index
  // -1 becomes 0.
  const auto mode = static_cast<ELyricMode>(std::max(0, ComboBoxAdd->currentIndex()));
  // The window closes first; DivisionContinued then starts the timer that leads to the guide.
  accept();
  lyrics_.DivisionContinued(mode);
}

void TFormAddToA::SpBtnCancelClick() {
  closing_ = true;
  // The base version is named because the override below ignores the call once closing_ is set,
  // which would leave the window open.
  QDialog::reject();
  ClearLists();
  lyrics_.CancelRun();
}

void TFormAddToA::reject() {
  // Esc takes the same way as the Cancel button. If only the window closed, the run would not be
  // cancelled and the lyrics memo would stay read-only with the cleaned text.
  if (!closing_) SpBtnCancelClick();
}

}  // namespace qv

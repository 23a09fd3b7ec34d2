/*
 * Builds the lyrics controls, wires them and runs the karaoke highlighter, reaching the audio,
 * transport and menus through ILyricsHost. The constructor makes the timers, BuildPanelText the
 * controls, and Init connects them, so they must run in that order: the control pointers are null
 * until the panel is built. LoadTimingFor hands a timing file to ShowKaraoke, which fills the
 * memo, karaokeText_ and Karaoke together and sets PlayAKar. From then on OnPlay, OnPause and
 * OnStop drive TimerAKar, and each tick may move the memo's selection.
 */
#include "lyrics/ui/lyrics_part.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "lyrics/lyrics_words.h"
#include "lyrics/ui/form_add_to_a.h"
#include "lyrics/ui/form_guide.h"
#include "song/song_types.h"
#include "window/app_state.h"
#include "window/ui/guarded.h"
#include "window/ui/accessible.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"
#include "window/prop_settings.h"

namespace qv {
namespace {

// Colours of the font list, as the files keep them ($BBGGRR).
constexpr std::pair<const char*, TColor> kLyricsColors[] = {
    {"Navy", 0x800000},  {"Black", 0x000000},  {"Maroon", 0x000080},  {"Green", 0x008000},
    {"Olive", 0x008080}, {"Purple", 0x800080}, {"Teal", 0x808000},    {"Gray", 0x808080},
    {"Red", 0x0000FF},   {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Lime", 0x00FF00}};

// The edit commands of the Edit menu's text items and of the panel's edit buttons.
constexpr std::pair<const char*, const char*> kEditItems[] = {
    {"MenuUndoText", "undo"},   {"MenuCutText", "cut"},          {"MenuCopyText", "copy"},
    {"MenuPasteText", "paste"}, {"MenuSelectAllText", "select"}, {"MenuDeleteSelection", "delete"}};

}  // namespace

QString LyricsFontFamily() {
  static const QString family = [] {
    const QStringList installed = QFontDatabase::families();
    // Tried in this order, so the first face wins when both are installed. An empty result tells
    // the caller that neither is.
    for (const char* face : {"Z003", "URW Chancery L"})
      if (installed.contains(QString(face))) return QString(face);
    return QString();  // none: an italic serif
  }();
  return family;
}

// Creates both timers without starting them: TimerAKar waits for OnPlay, TimerForm for a run. As
// children of this object they are deleted with it.
TLyricsPart::TLyricsPart(IWindowContext& context, ILyricsHost& host) : TWindowPart(context, host) {
  TimerAKar = new QTimer(this);
  TimerAKar->setObjectName("TimerAKar");
  TimerAKar->setInterval(2);
  TimerAKar->setTimerType(Qt::PreciseTimer);
  connect(TimerAKar, &QTimer::timeout, this, &TLyricsPart::TimerAKarTimer);
  TimerForm = new QTimer(this);
  TimerForm->setObjectName("TimerForm");
  TimerForm->setInterval(100);
  connect(TimerForm, &QTimer::timeout, this, &TLyricsPart::TimerFormTimer);
}

TLyricsPart::~TLyricsPart() = default;

// Connects no signals, so filling the boxes here runs no handler; ConnectControls does the wiring
// later.
QFrame* TLyricsPart::BuildPanelText(QWidget* parent) {
  QFrame* text = Panel(parent, "PanelText");
  auto* tl = new QVBoxLayout(text);
  MemoATxt = Named<QPlainTextEdit>(text, "MemoATxt");
  tl->addWidget(MemoATxt);
  SetAccessible(MemoATxt, "Lyrics");
  PanelATxtBtns = Panel(text, "PanelATxtBtns");
  // Two rows, so the lyrics panel leaves the audio, equaliser and effect panels room on a laptop.
  auto* bl = new QGridLayout(PanelATxtBtns);
  bl->setContentsMargins(2, 2, 2, 2);
  bl->setSpacing(2);
  struct TTextButton {
    // A pointer to member, so that one table row names both the button and the field that receives
    // it.
    QToolButton* TLyricsPart::*button;
    const char *name, *caption, *hint, *spoken;  // spoken: what a screen reader says
  };
  static const TTextButton kTextButtons[] = {
      {&TLyricsPart::SpBtnOpenATxt, "SpBtnOpenATxt", "Open", "OpenTextFile", "Open lyrics"},
      {&TLyricsPart::SpBtnSaveATxt, "SpBtnSaveATxt", "Save", "SaveTextFile", "Save lyrics"},
      {&TLyricsPart::SpBtnCloseATxt, "SpBtnCloseATxt", "Close", "CloseTextFile", "Close lyrics"},
      {&TLyricsPart::SpBtnCutATxt, "SpBtnCutATxt", "Cut", "Cut", "Cut lyrics"},
      {&TLyricsPart::SpBtnCopyATxt, "SpBtnCopyATxt", "Copy", "Copy", "Copy lyrics"},
      {&TLyricsPart::SpBtnPasteATxt, "SpBtnPasteATxt", "Paste", "Paste", "Paste lyrics"},
      {&TLyricsPart::SpBtnDelSelATxt, "SpBtnDelSelATxt", "Delete", "DeleteSelectedText",
       "Delete selected lyrics"},
      {&TLyricsPart::SpBtnRemoveATxt, "SpBtnRemoveATxt", "Remove lyrics", "RemoveAddedAudioLyrics",
       "Remove lyrics from the audio file"},
      {&TLyricsPart::SpBtnAddToA, "SpBtnAddToA", "Add lyrics", "AddLyricsToAudioFile",
       "Add lyrics to the audio file"}};
  int at = 0;
  for (const TTextButton& b : kTextButtons) {
    this->*b.button = SpeedButton(PanelATxtBtns, b.name, b.caption, b.hint);
    SetAccessible(this->*b.button, b.spoken);
    // Six columns to a row: button 5 ends row 0 at column 5, and button 7 goes to row 1, column 1.
    // The nine buttons fill row 1 up to column 2, and the two boxes below take columns 3 to 5. A
    // tenth button would land on the font size box, so its place must move too.
    bl->addWidget(this->*b.button, at / 6, at % 6);
    ++at;
  }
  ComboBoxATxt = ComboBox(PanelATxtBtns, "ComboBoxATxt", {"7", "8", "9", "10", "11", "12", "14", "16", "18", "20"}, 6);
  ComboBoxATxt->setToolTip("FontSize");
  SetAccessible(ComboBoxATxt, "Lyrics font size");
  bl->addWidget(ComboBoxATxt, 1, 3);
  // These entries are replaced in ConnectControls by the full colour list with its values.
  ColorBoxATxt = ComboBox(PanelATxtBtns, "ColorBoxATxt", {"Navy", "Black", "Maroon", "Green", "Purple", "Red"}, 0);
  ColorBoxATxt->setToolTip("FontColor");
  SetAccessible(ColorBoxATxt, "Lyrics font colour");
  bl->addWidget(ColorBoxATxt, 1, 4, 1, 2);
  tl->addWidget(PanelATxtBtns);
  return text;
}

// Needs the finished panel and the window's menus, since ConnectControls uses the buttons and
// looks up menu items by name.
void TLyricsPart::Init() {
  FormAddToA = new TFormAddToA(context_, *this);
  FormGuide = new TFormGuide(context_, *this);
  ConnectControls();
  ApplyFont();
}

void TLyricsPart::ConnectControls() {
  connect(SpBtnAddToA, &QToolButton::clicked, this, &TLyricsPart::SpBtnAddToAClick);
  connect(SpBtnRemoveATxt, &QToolButton::clicked, this, &TLyricsPart::SpBtnRemoveATxtClick);
  connect(SpBtnOpenATxt, &QToolButton::clicked, this, &TLyricsPart::SpBtnOpenATxtClick);
  connect(SpBtnCloseATxt, &QToolButton::clicked, this, &TLyricsPart::SpBtnCloseATxtClick);
  connect(SpBtnSaveATxt, &QToolButton::clicked, this, &TLyricsPart::SpBtnSaveATxtClick);
  // A null result means there is no such menu item, and the connection is skipped.
  if (QAction* a = host_.MenuItem("MenuOpenText")) connect(a, &QAction::triggered, this, &TLyricsPart::SpBtnOpenATxtClick);
  if (QAction* a = host_.MenuItem("MenuCloseText"))
    connect(a, &QAction::triggered, this, &TLyricsPart::SpBtnCloseATxtClick);
  // Makes one handler per command. The command pointer is copied into the handler and points to a
  // string literal, so it stays valid after the loops below end.
  auto edit = [this](const char* command) {
    return [this, command] { Guarded(context_.Dialogs(), [&] { EditCommand(command); }); };
  };
  for (auto [name, command] : kEditItems)
    if (QAction* a = host_.MenuItem(name)) connect(a, &QAction::triggered, this, edit(command));
  const std::pair<QToolButton*, const char*> editButtons[] = {
      {SpBtnCutATxt, "cut"}, {SpBtnCopyATxt, "copy"}, {SpBtnPasteATxt, "paste"}, {SpBtnDelSelATxt, "delete"}};
  for (auto [button, command] : editButtons) connect(button, &QToolButton::clicked, this, edit(command));

  MemoATxt->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Fires for text set by code as well as for typing, which is why LoadTimingFor resets the flag
  // after showing karaoke.
  connect(MemoATxt, &QPlainTextEdit::textChanged, this, [this] { context_.App().Undo.TextChanged = true; });
  // Pending lyrics edits become an undo step of their own before these controls act.
  std::vector<QWidget*> guarded = {SpBtnOpenATxt, SpBtnCloseATxt};
  // The host's list may hold null entries; the loop below skips them.
  for (QWidget* w : host_.AudioFileButtons()) guarded.push_back(w);
  guarded.push_back(ColorBoxATxt);
  guarded.push_back(ComboBoxATxt);
  for (QWidget* w : guarded)
    if (w) w->installEventFilter(this);

  {
    // Clearing and refilling moves the current index; the blocker keeps those changes from
    // reaching any listener until the block closes.
    const QSignalBlocker block(ColorBoxATxt);
    ColorBoxATxt->clear();
    // The colour travels as the item's data. Its highest byte is blue: Navy, 0x800000, has blue
    // 0x80 and no green or red.
    for (auto [name, color] : kLyricsColors) ColorBoxATxt->addItem(name, static_cast<uint>(color));
  }
  // Connected after the refill, so the handlers run for later changes alone.
  connect(ColorBoxATxt, &QComboBox::currentIndexChanged, this, &TLyricsPart::ColorBoxATxtChange);
  connect(ComboBoxATxt, &QComboBox::currentIndexChanged, this, &TLyricsPart::ComboBoxATxtChange);
}

// Saves a pending edit as the mouse enters one of the two boxes, or as a button is pressed. The
// event itself is passed on, so the control still acts on it.
bool TLyricsPart::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Enter) {
    const bool enter = watched == ColorBoxATxt || watched == ComboBoxATxt;
    // True for Enter on a box and for a press on a button. A press on a box gives false against
    // true, and Enter on a button true against false, so neither saves.
    if ((event->type() == QEvent::Enter) == enter) Guarded(context_.Dialogs(), [this] { host_.SaveUndoText(); });
  }
  return QObject::eventFilter(watched, event);
}

bool TLyricsPart::Locked() const { return context_.App().Transport.PlayAKar || context_.App().AddProgress; }

std::int64_t TLyricsPart::Position() const { return host_.AudioPosition(); }

std::int64_t TLyricsPart::AudioLength() const { return host_.AudioLength(); }

bool TLyricsPart::AudioOpen() const { return host_.AudioOpen(); }

std::filesystem::path TLyricsPart::TimingFile() const {
  std::string audio = context_.App().Files.sOrigFile;
  // Used when App holds no original file name; the timing file's path is derived from whichever
  // name is found.
  if (audio.empty()) audio = host_.AudioFileName();
  return AKarFile(audio);
}

TLines TLyricsPart::MemoLines() const {
  TLines lines;
  const QString text = MemoATxt->toPlainText();
  // Needed because split would turn an empty text into one empty line, and callers test for no
  // lines at all.
  if (text.isEmpty()) return lines;
  for (const QString& l : text.split('\n')) lines.push_back(l.toStdString());
  return lines;
}

void TLyricsPart::SetMemoLines(const TLines& lines) {
  QStringList out;
  for (const auto& l : lines) out << QString::fromStdString(l);
  MemoATxt->setPlainText(out.join('\n'));
}

// The one place where the files' units (a line break counts 2) become the memo's positions.
void TLyricsPart::SelectSpan(const std::u32string& fileText, int start, int length) {
  auto position = [&fileText](int offset) {
    // Keeps the offset between 0 and the text's length, so a span that runs past the end stops at
    // the end.
    const std::size_t n =
        std::min<std::size_t>(fileText.size(), static_cast<std::size_t>(std::max(0, offset)));
    // Measures the displayed form of everything before the offset. In "la", CR LF, "li", offset 4
    // becomes memo position 3, because the break shrinks from two units to one.
    return static_cast<int>(QString::fromStdU32String(ForDisplay(fileText.substr(0, n))).size());
  };
  QTextCursor c = MemoATxt->textCursor();
  c.setPosition(position(start));
  // KeepAnchor leaves the anchor at the start, so the selection covers the span with the caret at
  // its end.
  c.setPosition(position(start + length), QTextCursor::KeepAnchor);
  MemoATxt->setTextCursor(c);
}

void TLyricsPart::ClearSelection() {
  QTextCursor c = MemoATxt->textCursor();
  // Moving the caret without KeepAnchor drops the selection and returns the memo to its start.
  c.setPosition(0);
  MemoATxt->setTextCursor(c);
}

// ---- Timing data ----

void TLyricsPart::LoadTimingFor(const std::string& audioPath) {
  // The whole body runs in this lambda, so the early return leaves the method with nothing
  // changed.
  Guarded(context_.Dialogs(), [&] {
    const std::filesystem::path file = AKarFile(audioPath);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return;
    auto& files = context_.App().Files;
    if (!MemoLines().empty() && MemoATxt->document()->isModified()) {
      // Gives the question a name to show; the name is cleared again further down, whatever the
      // answer.
      if (files.sTxtFileName.empty()) files.sTxtFileName = kUntitledText;
      const std::string name = std::filesystem::path(files.sTxtFileName).filename().string();
      if (context_.Dialogs().Confirm("Do you want to save the changes to \"" + name + "\" text file?",
                                 TDlgButtons::YesNo) == TDlgAnswer::Yes) {
        SaveTextUnderItsName();
      }
      MemoATxt->document()->setModified(false);
    }
    files.sTxtFileName.clear();
    // Any status but Loaded and BadPairs leaves the memo's text in place, though it no longer has
    // a file name.
    const TTimingRead read = ReadTimingFile(file, AudioLength(), true);
    if (read.Status == ETimingRead::Loaded) {
      ShowKaraoke(read.Data);
      // Filling the memo raised textChanged and so set this flag; loaded text is not an edit to
      // undo.
      context_.App().Undo.TextChanged = false;
    } else if (read.Status == ETimingRead::BadPairs) {
      ForgetKaraoke();  // the text was read before the pairs failed: nothing of it stays
    }
  });
}

void TLyricsPart::ShowKaraoke(const TTimingData& data) {
  MemoATxt->setReadOnly(false);
  SetMemoLines(data.SongText);
  MemoATxt->document()->setModified(false);
  // Spans from Karaoke count in this text, not in the memo's, so both are set from the same data.
  karaokeText_ = JoinedText(data.SongText);
  Karaoke.Load(data.Pairs);
  ClearSelection();
  MemoATxt->setFocus();
  MemoATxt->setReadOnly(true);
  // OnPlay and OnStop test this flag, so it is set once the text and the pairs are in place.
  context_.App().Transport.PlayAKar = true;
}

void TLyricsPart::ForgetKaraoke() {
  TimerAKar->stop();
  context_.App().Transport.PlayAKar = false;
  // Goes with the stopped timer above: a tick on an empty list would show the invalid-lyrics
  // message.
  Karaoke.Clear();
  karaokeText_.clear();
  ClearSelection();
  MemoATxt->setReadOnly(false);
  MemoATxt->clear();
  MemoATxt->document()->setModified(false);
}

// The memo keeps its text and becomes editable, where ForgetKaraoke would empty it.
void TLyricsPart::DropInvalidKaraoke() {
  // Straight to idle: no Stop, so nothing is written on the way.
  TimerAKar->stop();
  context_.App().Transport.PlayAKar = false;
  Karaoke.Clear();
  karaokeText_.clear();
  MemoATxt->setReadOnly(false);
  context_.Dialogs().ShowMessage(kLyricsInvalid);
}

void TLyricsPart::OnPlay(bool freshStart) {
  // Without loaded timing data, or with an empty memo, playback leaves the highlighter off.
  if (!context_.App().Transport.PlayAKar || MemoATxt->document()->isEmpty()) return;
  MemoATxt->setReadOnly(true);
  if (freshStart) {
    // A resumed playback skips this, so highlighting goes on from where it paused.
    Karaoke.Rewind();
    ClearSelection();
  }
  TimerAKar->start();
}

void TLyricsPart::OnPause() { TimerAKar->stop(); }

void TLyricsPart::OnStop() {
  TimerAKar->stop();
  if (!context_.App().Transport.PlayAKar) MemoATxt->setReadOnly(false);
  ClearSelection();
  // Rewinds so that the next play starts at the first word; while a run is in progress the list is
  // left alone.
  if (!context_.App().AddProgress) Karaoke.Rewind();
}

void TLyricsPart::TimerAKarTimer() {
  Guarded(context_.Dialogs(), [this] {
    // Timing data without usable pairs is noticed here, at the first tick, and highlighting ends
    // with a message.
    if (Karaoke.Empty()) {
      DropInvalidKaraoke();
      return;
    }
    // Tick gets the position in the file's frames and the user's sync setting, and returns a span
    // when the selection has to move.
    if (const auto span = Karaoke.Tick(Position(), host_.AudioSync())) {
      SelectSpan(karaokeText_, span->Start, span->Length);
      if (host_.AudioPanelVisible()) MemoATxt->setFocus();
    }
  });
}

// The song takes both values; the colour box itself is not changed here.
void TLyricsPart::ShowSettings(const TPropSettings& s) {
  ComboBoxATxt->setCurrentIndex(s.LyricsFontIndex);
  TProject& song = context_.Song();
  song.LyricsColor = s.LyricsColor;
  song.LyricsFontIndex = s.LyricsFontIndex;
}

void TLyricsPart::KeepSettings(TPropSettings& s) const {
  // The colour is read from the song and the size from its box, matching where ShowSettings put
  // them.
  s.LyricsColor = context_.Song().LyricsColor;
  s.LyricsFontIndex = ComboBoxATxt->currentIndex();
}

}  // namespace qv

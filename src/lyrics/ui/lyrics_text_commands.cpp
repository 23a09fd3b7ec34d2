// The lyrics memo as a small text editor: open, close, save, the edit commands and the font.
#include <QComboBox>
#include <QPlainTextEdit>
#include <mutex>

#include "edit/edit_bracket.h"
#include "grid/cell_marks.h"
#include "lyrics/lyrics_text.h"
#include "lyrics/ui/lyrics_part.h"
#include "song/regular_file.h"
#include "song/song_lock.h"
#include "song/song_types.h"
#include "window/app_state.h"
#include "window/ui/guarded.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"

namespace qv {
namespace {

constexpr const char* kTextFilter = "Text File (*.txt)";

std::string FilePart(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string WithTxt(const std::string& path) {
  return std::filesystem::path(path).replace_extension(".txt").string();
}

std::string SaveQuestion(const std::string& name) {
  return "Do you want to save the changes to \"" + FilePart(name) + "\" text file?";
}

// Lyrics live beside the audio file they belong to, else beside the project.
std::string TextStartFolder(const TFileNames& files) {
  const std::string& beside = !files.sOrigFile.empty() ? files.sOrigFile : files.sProjName;
  return beside.empty() ? std::string() : std::filesystem::path(beside).parent_path().string();
}

}  // namespace

// Takes the song lock itself and works out the used cells again from the grid and the app state.
// The save paths and the edit commands that can alter the text end here.
void TLyricsPart::ProjChangeRule() {
  std::lock_guard lock(SongLock());
  UpdateCellUsed(context_.Song().Grid, context_.App());
}

// The returned text is empty on success. The memo is replaced only when lines were read; the file
// name and the modified flag are left to the caller.
std::string TLyricsPart::LoadTextFile(const std::string& path) {
  const TLyricsTextRead read = ReadLyricsText(path);
  if (read.Lines) SetMemoLines(*read.Lines);
  return read.Error;
}

// An open either loads at once or, when the user wants the old text saved first, leaves the load
// to SaveText through WillLoadText_ and sNewTxtName_.
void TLyricsPart::SpBtnOpenATxtClick() {
  Guarded(context_.Dialogs(), [this] {
    if (Locked()) return;
    auto& files = context_.App().Files;
    // A text without a name gets the untitled marker, so the question has something to show and a
    // Yes leads to Save As.
    sOldTxtName_ = files.sTxtFileName.empty() ? kUntitledText : files.sTxtFileName;
    const std::string chosen = context_.Dialogs().OpenFile("Open text file", kTextFilter, TextStartFolder(files));
    if (chosen.empty()) return;
    std::error_code ec;
    if (!std::filesystem::exists(chosen, ec)) {
      MemoATxt->document()->setModified(false);
      context_.Dialogs().ShowMessage(kTextNotFound);
      return;
    }
    MemoATxt->setReadOnly(false);
    // Kept in a member because the load may run later, inside SaveText. The extension is replaced,
    // so "verse.lrc" becomes "verse.txt".
    sNewTxtName_ = WithTxt(chosen);
    if (MemoATxt->document()->isModified() && !MemoLines().empty()) {
      switch (context_.Dialogs().Confirm(SaveQuestion(sOldTxtName_), TDlgButtons::YesNoCancel)) {
        case TDlgAnswer::Yes:
          // Must be set before the save starts: SaveText reads it after a successful write and
          // then loads sNewTxtName_. The return below keeps the file from being loaded here as
          // well.
          WillLoadText_ = true;
          files.sTxtFileName = sOldTxtName_;
          SaveTextUnderItsName();
          return;
        case TDlgAnswer::No:
          break;
        default:
          sOldTxtName_.clear();
          sNewTxtName_.clear();
          return;
      }
    }
    TEditScope scope(context_.Bracket());
    // A file that cannot be read leaves the memo as it was.
    if (const std::string error = LoadTextFile(sNewTxtName_); !error.empty()) {
      context_.Dialogs().ShowMessage(error);
      sNewTxtName_.clear();
      return;
    }
    // The name changes only after a successful read, so a failed one leaves the memo paired with
    // its old file.
    files.sTxtFileName = sNewTxtName_;
    sNewTxtName_.clear();
    MemoATxt->document()->setModified(false);
  });
}

// Expects a name or the untitled marker. An empty name would go to SaveText as a path, so both
// callers fill it in first.
void TLyricsPart::SaveTextUnderItsName() {
  if (context_.App().Files.sTxtFileName == kUntitledText)
    SaveTextAs();
  else
    SaveText();
}

void TLyricsPart::SpBtnCloseATxtClick() {
  Guarded(context_.Dialogs(), [this] {
    if (Locked()) return;
    auto& files = context_.App().Files;
    // An emptied memo does not count as pending, so it closes without a question even when
    // modified.
    const bool pending = MemoATxt->document()->isModified() && !MemoLines().empty();
    if (files.sTxtFileName.empty() && pending) files.sTxtFileName = kUntitledText;
    if (pending) {
      switch (context_.Dialogs().Confirm(SaveQuestion(files.sTxtFileName), TDlgButtons::YesNoCancel)) {
        case TDlgAnswer::Yes:
          // SaveText empties the memo once the write has succeeded; a failed write or an abandoned
          // Save As clears this flag and the text stays open.
          WillCloseText_ = true;
          SaveTextUnderItsName();
          return;
        case TDlgAnswer::No:
          MemoATxt->clear();
          files.sTxtFileName.clear();
          MemoATxt->document()->setModified(false);
          return;
        default:
          // Takes back the marker set above for the question, so a cancelled close leaves an
          // unnamed text unnamed.
          if (files.sTxtFileName == kUntitledText) files.sTxtFileName.clear();
          return;
      }
    }
    TEditScope scope(context_.Bracket());
    MemoATxt->clear();
    files.sTxtFileName.clear();
    MemoATxt->document()->setModified(false);
  });
}

void TLyricsPart::SpBtnSaveATxtClick() {
  Guarded(context_.Dialogs(), [this] {
    if (!MemoATxt->document()->isModified() || MemoLines().empty()) return;
    const std::string& name = context_.App().Files.sTxtFileName;
    // An empty name and the untitled marker both mean that no file has been chosen yet.
    if (!name.empty() && name != kUntitledText)
      SaveText();
    else
      SaveTextAs();
  });
}

void TLyricsPart::SaveTextAs() {
  // Drops the open or close that waited for this save; otherwise a later, unrelated save would
  // carry it out.
  auto abandon = [this] {
    WillLoadText_ = WillCloseText_ = false;
    sNewTxtName_.clear();
    ProjChangeRule();
  };
  const std::string chosen = context_.Dialogs().SaveFile("Save text file", kTextFilter, "");
  if (chosen.empty()) return abandon();
  const std::string path = WithTxt(chosen);
  std::error_code ec;
  // Tested with the .txt name, since that is the file written: choosing "song" asks about
  // "song.txt". No and Cancel both abandon the save.
  if (std::filesystem::exists(path, ec) &&
      context_.Dialogs().Confirm(
          "File name already exists! Do you want to replace existing file \"" + FilePart(path) + "\"?",
          TDlgButtons::YesNoCancel) != TDlgAnswer::Yes)
    return abandon();
  // SaveText takes its target from here, so the name must be set before the call.
  context_.App().Files.sTxtFileName = path;
  SaveText();
  ProjChangeRule();
}

// Writes the memo first, then carries out the load or close that waited for it. Each flag is
// cleared before its step, so it runs once.
void TLyricsPart::SaveText() {
  auto& files = context_.App().Files;
  if (!WriteLinesAtomic(files.sTxtFileName, MemoLines())) {
    // The old file is whole; what waited for the save does not run.
    context_.Dialogs().ShowMessage("Cannot write \"" + FilePart(files.sTxtFileName) + "\".");
    WillLoadText_ = WillCloseText_ = false;
    sNewTxtName_.clear();
    return;
  }
  MemoATxt->document()->setModified(false);
  if (WillLoadText_) {
    WillLoadText_ = false;
    // If the new file cannot be read, the text just saved stays in the memo under its own name.
    if (const std::string error = LoadTextFile(sNewTxtName_); error.empty()) {
      files.sTxtFileName = sNewTxtName_;
      MemoATxt->document()->setModified(false);
    } else {
      context_.Dialogs().ShowMessage(error);
    }
    sNewTxtName_.clear();
  }
  if (WillCloseText_) {
    WillCloseText_ = false;
    MemoATxt->clear();
    files.sTxtFileName.clear();
    MemoATxt->document()->setModified(false);
  }
  ProjChangeRule();
}

void TLyricsPart::EditCommand(const char* command) {
  if (Locked()) return;
  // Copied into a string so that == compares the characters, not the pointers.
  const std::string c = command;
  QPlainTextEdit* m = MemoATxt;
  m->setFocus();
  if (c == "undo")
    m->undo();
  else if (c == "cut")
    m->cut();
  else if (c == "copy")
    m->copy();
  else if (c == "paste")
    m->paste();
  else if (c == "select")
    m->selectAll();
  else if (c == "delete")
    m->textCursor().removeSelectedText();
  // Copying and selecting leave the text as it was, so the cell marks need no update.
  if (c != "copy" && c != "select") ProjChangeRule();
}

void TLyricsPart::ColorBoxATxtChange() {
  Guarded(context_.Dialogs(), [this] {
    TEditScope scope(context_.Bracket());
    {
      // The lock ends with this block because ApplyFont takes the song lock again.
      std::lock_guard lock(SongLock());
      context_.Song().LyricsColor = static_cast<TColor>(ColorBoxATxt->currentData().toUInt());
    }
    ApplyFont();
  });
}

void TLyricsPart::ComboBoxATxtChange() {
  Guarded(context_.Dialogs(), [this] {
    TEditScope scope(context_.Bracket());
    {
      std::lock_guard lock(SongLock());
      // The song keeps the list index; ApplyFont reads the point size from the entry's text.
      context_.Song().LyricsFontIndex = ComboBoxATxt->currentIndex();
    }
    ApplyFont();
  });
}

void TLyricsPart::ApplyFont() {
  QFont font = MemoATxt->font();
  const QString family = LyricsFontFamily();
  if (family.isEmpty()) {
    font.setFamily("serif");
    font.setStyleHint(QFont::Serif);
    font.setItalic(true);
  } else {
    font.setFamily(family);
  }
  // Text that is not a number converts to 0, and the font then keeps its present size.
  if (const int points = ComboBoxATxt->currentText().toInt(); points > 0) font.setPointSize(points);
  MemoATxt->setFont(font);
  TColor c;
  {
    std::lock_guard lock(SongLock());
    c = context_.Song().LyricsColor;
  }
  // The colour is kept as the files hold it: $BBGGRR.
  QPalette pal = MemoATxt->palette();
  // Red is the lowest byte: 0xFF8040 gives red 0x40, green 0x80 and blue 0xFF.
  pal.setColor(QPalette::Text, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
  pal.setColor(QPalette::Base, QColor(0xF4, 0xFF, 0xFB));
  MemoATxt->setPalette(pal);
  QComboBox* box = ColorBoxATxt;
  int index = box->findData(static_cast<uint>(c));
  if (index < 0) {
    // A song may hold a colour the list lacks; it is added as an entry so the box can show it.
    box->addItem(QString("Custom"), static_cast<uint>(c));
    index = box->count() - 1;
  }
  SelectQuietly(box, index);
}

}  // namespace qv

// The lyrics memo as a small text editor: open, close, save, the edit commands and the font.
#include <QComboBox>
#include <QPlainTextEdit>
#include <mutex>

#include "app/ui/form_main.h"
#include "window/ui/main_bracket.h"
#include "window/ui/widgets.h"
#include "lyrics/ui/lyrics_panel.h"
#include "grid/cell_marks.h"
#include "lyrics/lyrics_text.h"
#include "song/regular_file.h"
#include "song/song_lock.h"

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

void TLyricsPanel::ProjChangeRule() {
  std::lock_guard lock(SongLock());
  UpdateCellUsed(f_.Song.Grid, f_.App);
}

std::string TLyricsPanel::LoadTextFile(const std::string& path) {
  const TLyricsTextRead read = ReadLyricsText(path);
  if (read.Lines) SetMemoLines(*read.Lines);
  return read.Error;
}

void TLyricsPanel::SpBtnOpenATxtClick() {
  if (Locked()) return;
  auto& files = f_.App.Files;
  sOldTxtName_ = files.sTxtFileName.empty() ? kUntitledText : files.sTxtFileName;
  const std::string chosen = f_.Dialogs().OpenFile("Open text file", kTextFilter, TextStartFolder(files));
  if (chosen.empty()) return;
  std::error_code ec;
  if (!std::filesystem::exists(chosen, ec)) {
    memo()->document()->setModified(false);
    f_.Dialogs().ShowMessage(kTextNotFound);
    return;
  }
  memo()->setReadOnly(false);
  sNewTxtName_ = WithTxt(chosen);
  if (memo()->document()->isModified() && !MemoLines().empty()) {
    switch (f_.Dialogs().Confirm(SaveQuestion(sOldTxtName_), TDlgButtons::YesNoCancel)) {
      case TDlgAnswer::Yes:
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
  TEditScope scope(*f_.Bracket);
  // A file that cannot be read leaves the memo as it was.
  if (const std::string error = LoadTextFile(sNewTxtName_); !error.empty()) {
    f_.Dialogs().ShowMessage(error);
    sNewTxtName_.clear();
    return;
  }
  files.sTxtFileName = sNewTxtName_;
  sNewTxtName_.clear();
  memo()->document()->setModified(false);
}

void TLyricsPanel::SaveTextUnderItsName() {
  if (f_.App.Files.sTxtFileName == kUntitledText)
    SaveTextAs();
  else
    SaveText();
}

void TLyricsPanel::SpBtnCloseATxtClick() {
  if (Locked()) return;
  auto& files = f_.App.Files;
  const bool pending = memo()->document()->isModified() && !MemoLines().empty();
  if (files.sTxtFileName.empty() && pending) files.sTxtFileName = kUntitledText;
  if (pending) {
    switch (f_.Dialogs().Confirm(SaveQuestion(files.sTxtFileName), TDlgButtons::YesNoCancel)) {
      case TDlgAnswer::Yes:
        WillCloseText_ = true;
        SaveTextUnderItsName();
        return;
      case TDlgAnswer::No:
        memo()->clear();
        files.sTxtFileName.clear();
        memo()->document()->setModified(false);
        return;
      default:
        if (files.sTxtFileName == kUntitledText) files.sTxtFileName.clear();
        return;
    }
  }
  TEditScope scope(*f_.Bracket);
  memo()->clear();
  files.sTxtFileName.clear();
  memo()->document()->setModified(false);
}

void TLyricsPanel::SpBtnSaveATxtClick() {
  if (!memo()->document()->isModified() || MemoLines().empty()) return;
  const std::string& name = f_.App.Files.sTxtFileName;
  if (!name.empty() && name != kUntitledText)
    SaveText();
  else
    SaveTextAs();
}

void TLyricsPanel::SaveTextAs() {
  auto abandon = [this] {
    WillLoadText_ = WillCloseText_ = false;
    sNewTxtName_.clear();
    ProjChangeRule();
  };
  const std::string chosen = f_.Dialogs().SaveFile("Save text file", kTextFilter, "");
  if (chosen.empty()) return abandon();
  const std::string path = WithTxt(chosen);
  std::error_code ec;
  if (std::filesystem::exists(path, ec) &&
      f_.Dialogs().Confirm(
          "File name already exists! Do you want to replace existing file \"" + FilePart(path) + "\"?",
          TDlgButtons::YesNoCancel) != TDlgAnswer::Yes)
    return abandon();
  f_.App.Files.sTxtFileName = path;
  SaveText();
  ProjChangeRule();
}

void TLyricsPanel::SaveText() {
  auto& files = f_.App.Files;
  if (!WriteLinesAtomic(files.sTxtFileName, MemoLines())) {
    // The old file is whole; what waited for the save does not run.
    f_.Dialogs().ShowMessage("Cannot write \"" + FilePart(files.sTxtFileName) + "\".");
    WillLoadText_ = WillCloseText_ = false;
    sNewTxtName_.clear();
    return;
  }
  memo()->document()->setModified(false);
  if (WillLoadText_) {
    WillLoadText_ = false;
    if (const std::string error = LoadTextFile(sNewTxtName_); error.empty()) {
      files.sTxtFileName = sNewTxtName_;
      memo()->document()->setModified(false);
    } else {
      f_.Dialogs().ShowMessage(error);
    }
    sNewTxtName_.clear();
  }
  if (WillCloseText_) {
    WillCloseText_ = false;
    memo()->clear();
    files.sTxtFileName.clear();
    memo()->document()->setModified(false);
  }
  ProjChangeRule();
}

void TLyricsPanel::EditCommand(const char* command) {
  if (Locked()) return;
  const std::string c = command;
  QPlainTextEdit* m = memo();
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
  if (c != "copy" && c != "select") ProjChangeRule();
}

void TLyricsPanel::ColorBoxATxtChange() {
  TEditScope scope(*f_.Bracket);
  auto* box = f_.Ctl<QComboBox>("ColorBoxATxt");
  {
    std::lock_guard lock(SongLock());
    f_.Song.LyricsColor = static_cast<TColor>(box->currentData().toUInt());
  }
  ApplyFont();
}

void TLyricsPanel::ComboBoxATxtChange() {
  TEditScope scope(*f_.Bracket);
  {
    std::lock_guard lock(SongLock());
    f_.Song.LyricsFontIndex = f_.Ctl<QComboBox>("ComboBoxATxt")->currentIndex();
  }
  ApplyFont();
}

void TLyricsPanel::ApplyFont() {
  QFont font = memo()->font();
  const QString family = LyricsFontFamily();
  if (family.isEmpty()) {
    font.setFamily("serif");
    font.setStyleHint(QFont::Serif);
    font.setItalic(true);
  } else {
    font.setFamily(family);
  }
  auto* size = f_.Ctl<QComboBox>("ComboBoxATxt");
  if (const int points = size->currentText().toInt(); points > 0) font.setPointSize(points);
  memo()->setFont(font);
  TColor c;
  {
    std::lock_guard lock(SongLock());
    c = f_.Song.LyricsColor;
  }
  // The colour is kept as the files hold it: $BBGGRR.
  QPalette pal = memo()->palette();
  pal.setColor(QPalette::Text, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
  pal.setColor(QPalette::Base, QColor(0xF4, 0xFF, 0xFB));
  memo()->setPalette(pal);
  auto* box = f_.Ctl<QComboBox>("ColorBoxATxt");
  int index = box->findData(static_cast<uint>(c));
  if (index < 0) {
    box->addItem(QString("Custom"), static_cast<uint>(c));
    index = box->count() - 1;
  }
  SelectQuietly(box, index);
}

}  // namespace qv

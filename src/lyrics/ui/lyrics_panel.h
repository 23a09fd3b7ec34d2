#pragma once
// The lyrics beside the song: the text memo and its file commands, the timing run with its
// two windows, and the karaoke highlighter. The main window owns one and forwards its
// handlers here; the run's and the highlighter's rules are in the core (audio/).
#include <optional>
#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <string>

#include "lyrics/karaoke.h"
#include "lyrics/lyric_run.h"

class QPlainTextEdit;
class QTimer;

namespace qv {

class TFormMain;

inline constexpr const char* kUntitledText = "Untitled song text";

class TLyricsPanel : public QObject {
  Q_OBJECT
 public:
  explicit TLyricsPanel(TFormMain& form);

  TLyricRun Run;
  TKaraoke Karaoke;
  QTimer* TimerAKar = nullptr;  // highlighting, 2 ms
  QTimer* TimerForm = nullptr;  // opens the guide on its 4th 100 ms tick
  int TimerFormTag = 0;

  // The one position both the run and the highlighter read: frames of the opened file.
  std::int64_t Position() const;
  std::int64_t AudioLength() const;
  bool AudioOpen() const;
  std::filesystem::path TimingFile() const;

  // Memo helpers: lines as the files hold them, and spans in the files' units.
  TLines MemoLines() const;
  void SetMemoLines(const TLines& lines);
  void SelectSpan(const std::u32string& fileText, int start, int length);
  void ClearSelection();

  // Timing data.
  void LoadTimingFor(const std::string& audioPath);
  void ShowKaraoke(const TTimingData& data);
  void ForgetKaraoke();       // lists and counters cleared, memo emptied and editable
  void DropInvalidKaraoke();  // the highlighter met data it cannot use
  void OnPlay(bool freshStart);
  void OnPause();
  void OnStop();
  void TimerAKarTimer();
  void AudioClosed();

  // The run.
  void SpBtnAddToAClick();
  void RestartRun();
  void DivisionContinued(ELyricMode mode);
  void CancelRun();  // the division window's or the guide's Cancel
  void TimerFormTimer();
  void GuideContinued();
  void AddSyllable();
  void EndLyricRun();
  void SpBtnRemoveATxtClick();

  // The text commands.
  void SpBtnOpenATxtClick();
  void SpBtnCloseATxtClick();
  void SpBtnSaveATxtClick();
  void SaveTextAs();
  void SaveText();
  // Saves under the text's name, or asks for one while it is untitled.
  void SaveTextUnderItsName();
  void EditCommand(const char* command);  // undo, cut, copy, paste, select, delete
  void ColorBoxATxtChange();
  void ComboBoxATxtChange();
  void ApplyFont();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPlainTextEdit* memo() const;
  bool Locked() const;  // PlayAKar or AddProgress
  void RestoreOriginal();
  void EndRunLists();
  void ReopenEffectAfterRun();
  void ProjChangeRule();
  std::string LoadTextFile(const std::string& path);
  void SetRepeat(int count);  // the song's repeat count, its button and the play length  // the message when it cannot, else empty
  TFormMain& f_;
  std::u32string karaokeText_;  // the song text of loaded timing data, line breaks as CR LF
  bool effectClosed_ = false;   // the run took the effect window down
  std::optional<int> songRepeat_;  // the song's own repeat count while a run repeats endlessly
  std::string sOldTxtName_, sNewTxtName_;
  bool WillLoadText_ = false, WillCloseText_ = false;
};

// The lyrics memo's font: an installed calligraphic face, else an italic serif.
QString LyricsFontFamily();

}  // namespace qv

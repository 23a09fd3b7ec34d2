#pragma once
// The lyrics panel of the main window: the text memo and its file commands, the timing run
// with its two windows, and the karaoke highlighter. The run's and the highlighter's rules are
// in the core (src/lyrics/). GUI thread only, but LyricsAudioEnded, which any thread may call.
#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lyrics/karaoke.h"
#include "lyrics/lyric_run.h"
#include "window/ui/window_part.h"

class QAction;
class QComboBox;
class QFrame;
class QPlainTextEdit;
class QTimer;
class QToolButton;

namespace qv {


class TFormAddToA;
class TFormGuide;

inline constexpr const char* kUntitledText = "Untitled song text";

// What the lyrics need of the rest of the window: the opened audio file and its controls, the
// transport, the effect window and the window's menu. GUI thread only.
class ILyricsHost {
 public:
  virtual ~ILyricsHost() = default;
  // The opened audio file (track 0); positions and lengths in its frames.
  virtual bool AudioOpen() const = 0;
  virtual bool AudioLengthKnown() const = 0;  // its frames are counted
  virtual std::int64_t AudioPosition() const = 0;
  virtual std::int64_t AudioLength() const = 0;
  virtual std::string AudioFileName() const = 0;
  virtual int AudioSync() const = 0;  // TrackBarASync
  virtual void ResetAudioSync() = 0;
  virtual bool AudioPanelVisible() const = 0;  // PanelMainP on the screen
  virtual void ShowAudioPanel() = 0;           // PanelMainP shown when it is hidden
  // Track 0's Open and Close: a pending lyrics edit becomes an undo step before they act.
  virtual std::vector<QWidget*> AudioFileButtons() = 0;
  // The transport.
  virtual void Play() = 0;
  virtual void Stop() = 0;              // with Stoppa set by the caller
  virtual bool StopDown() const = 0;    // SpBtnStop
  virtual bool ClockRunning() const = 0;  // TimerMain
  virtual void ShowRepeat(int count) = 0;  // SpBtnRpt's caption and the play length
  // The effect window.
  virtual bool EffectWindowShown() const = 0;
  virtual void CloseEffectWindow() = 0;  // the effect closed and its window hidden
  virtual void ReopenEffect() = 0;
  virtual void SaveUndoText() = 0;  // a pending lyrics edit as an undo step of its own
  virtual QAction* MenuItem(const char* name) = 0;  // the window's menu items are its own
};

class TLyricsPart : public TWindowPart<ILyricsHost> {
  Q_OBJECT
 public:
  TLyricsPart(IWindowContext& context, ILyricsHost& host);
  ~TLyricsPart() override;

  // PanelText with MemoATxt and PanelATxtBtns, for the layout to place.
  QFrame* BuildPanelText(QWidget* parent);
  // After the window's controls and menus exist: the two timing windows, the handlers wired
  // (so loading the settings into the controls runs none of them) and the font applied.
  void Init();

  QPlainTextEdit* MemoATxt = nullptr;
  QFrame* PanelATxtBtns = nullptr;
  QToolButton *SpBtnOpenATxt = nullptr, *SpBtnSaveATxt = nullptr, *SpBtnCloseATxt = nullptr,
              *SpBtnCutATxt = nullptr, *SpBtnCopyATxt = nullptr, *SpBtnPasteATxt = nullptr,
              *SpBtnDelSelATxt = nullptr, *SpBtnRemoveATxt = nullptr, *SpBtnAddToA = nullptr;
  QComboBox* ComboBoxATxt = nullptr;
  QComboBox* ColorBoxATxt = nullptr;
  TFormAddToA* FormAddToA = nullptr;
  TFormGuide* FormGuide = nullptr;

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
  // The audio-file open, once the file is open and measured: loads its timing data file.
  void LoadTimingFor(const std::string& audioPath);
  void ShowKaraoke(const TTimingData& data);
  void ForgetKaraoke();       // lists and counters cleared, memo emptied and editable
  void DropInvalidKaraoke();  // the highlighter met data it cannot use
  // The properties' lyrics font and colour (the song takes them); given back as the memo's
  // controls hold them.
  void ShowSettings(const TPropSettings& s);
  void KeepSettings(TPropSettings& s) const;
  void OnPlay(bool freshStart);
  void OnPause();
  void OnStop();
  // The audio-file close: cancels a run ("Adding canceled") and forgets loaded timing data.
  void LyricsAudioClosed();
  // Threads: any
  // The opened file has played to its end; a run then ends on the GUI thread.
  void LyricsAudioEnded();

  // The run.
  void RestartRun();
  void DivisionContinued(ELyricMode mode);
  void CancelRun();  // the division window's or the guide's Cancel
  void GuideContinued();
  void AddSyllable();
  void EndLyricRun();

  // Saves under the text's name, or asks for one while it is untitled.
  void SaveTextUnderItsName();
  void EditCommand(const char* command);  // undo, cut, copy, paste, select, delete
  void ApplyFont();

 public slots:
  void SpBtnAddToAClick();
  void SpBtnRemoveATxtClick();
  void SpBtnOpenATxtClick();
  void SpBtnCloseATxtClick();
  void SpBtnSaveATxtClick();
  void SaveTextAs();
  void SaveText();
  void TimerAKarTimer();
  void TimerFormTimer();
  void ColorBoxATxtChange();
  void ComboBoxATxtChange();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ConnectControls();
  bool Locked() const;  // PlayAKar or AddProgress
  void RestoreOriginal();
  void EndRunLists();
  void ReopenEffectAfterRun();
  void ProjChangeRule();
  std::string LoadTextFile(const std::string& path);  // the message when it cannot, else empty
  void SetRepeat(int count);  // the song's repeat count, its button and the play length
  std::u32string karaokeText_;  // the song text of loaded timing data, line breaks as CR LF
  bool effectClosed_ = false;   // the run took the effect window down
  std::optional<int> songRepeat_;  // the song's own repeat count while a run repeats endlessly
  std::string sOldTxtName_, sNewTxtName_;
  bool WillLoadText_ = false, WillCloseText_ = false;
};

// The lyrics memo's font: an installed calligraphic face, else an italic serif.
QString LyricsFontFamily();

}  // namespace qv

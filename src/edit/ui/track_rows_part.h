#pragma once
// The track rows of the main window: the controls of tracks 1..12 beside their cells, the cells
// themselves, the song-level Create buttons and box drag-and-drop. Each family of controls
// (CBoxRoot1..4, SpinSeq1..12, ...) has one handler taking the track. GUI thread only.
#include <QObject>
#include <QStringList>
#include <array>
#include <string>
#include <vector>

#include "song/song_types.h"
#include "window/ui/window_part.h"

class QBoxLayout;
class QComboBox;
class QEvent;
class QFrame;
class QGridLayout;
class QLabel;
class QSlider;
class QSpinBox;
class QToolButton;

namespace qv {


class IMWMIDIOut;
class TCellGridView;
class TMtRandom;
struct TBoxClipboard;
class TPositionRow;

// What the track rows need of the rest of the window. GUI thread only.
class ITrackRowsHost {
 public:
  virtual ~ITrackRowsHost() = default;
  virtual IMWMIDIOut* MidiOut() = 0;  // none while no output device is open
  virtual void SaveUndoText() = 0;    // a pending lyrics undo point, before an edit
  virtual void ApplyMixerGains() = 0;  // track 0's and the beat tracks' gains by solo and mute
  virtual int KeyboardChannel() = 0;   // the keyboard panel's channel (SpinEditCh)
  virtual void ClearNoteCaption() = 0;  // the name of the last single note (PanelANotes)
  // Stop's button pressed: nothing happens while it is disabled.
  virtual void PressStop() = 0;
  virtual void Stop() = 0;  // Stop's handler itself
  virtual void RestartSongFromTop() = 0;
  virtual std::string SampleDialogFolder() = 0;  // where the wave dialog starts
  virtual void RememberSampleFolder(const std::string& path) = 0;
};

class TTrackRowsPart : public TWindowPart<ITrackRowsHost> {
  Q_OBJECT
 public:
  // rng and clipboard are the window's and outlive the part.
  TTrackRowsPart(IWindowContext& context, ITrackRowsHost& host, TMtRandom& rng, TBoxClipboard& clipboard,
                 QObject* parent = nullptr);

  // The widget that paints all cells, made in parent; positions outlive it.
  TCellGridView* BuildCells(QWidget* parent, const TPositionRow& positions);
  // Track t's row PanelTr<t> with its controls, hidden; the cells follow it when it moves.
  QFrame* BuildRow(QWidget* parent, int track);
  // SpBtnCreateMelody, SpBtnCreateChord and SpBtnCreateBass, added to into.
  void BuildCreateButtons(QWidget* parent, QBoxLayout* into);
  // PanelBassMode and PanelChordMode, hidden: how the bass and chord tracks are made.
  void BuildCreateModes(QWidget* parent, QBoxLayout* into);
  // Track 0's Solo, Mute and volume stand in the audio panel, which track 0 makes.
  void ConnectTrackZero(QToolButton* solo, QToolButton* mute, QSlider* volume);
  QFrame* Row(int track) const { return panels_[static_cast<std::size_t>(track - 1)]; }  // PanelTr<t>
  // The advanced settings: the note tracks' cast, delay, up/down and manual entry, the bass mode.
  bool AdvancedShown() const;
  void ShowAdvanced(bool show);
  // Every note track's manual entry (SpBtnKeyBrd1..4) released, without its handler.
  void ReleaseManualEntry();

  void StpTr(int track);  // all notes off on the track's channel
  void Stp1_4();
  void ShowSoloMute();  // every Solo and Mute button, and the gains, from the song
  void ShowVolumeHint(int track);
  void ShowTrackInstrument(int track);  // PanelInstr1..4: the program of the track's channel
  void ShowWaveName(int track);         // PanelWave5..12: the WAV file's name
  void RefreshTrackChannels();          // the channel refresh of tracks 1-4, at start-up
  void PlaceCellRows();                 // each track's cells beside its controls
  // The properties' volumes of tracks 1-12 (the song takes them too); given back as the
  // sliders hold them.
  void ShowVolumes(const TPropSettings& s);
  void KeepSettings(TPropSettings& s) const;

 public slots:
  // Cells: a click toggles the mark, a double-click clears the cell.
  void a1Click(int masknr);
  void a1DblClick(int masknr);
  void CBoxRoot1Change(int track);
  void CBoxKey1Change(int track);
  void SpinSeq1Change(int track);  // note and beat tracks
  void SpinDens1Change(int track);
  void SpinWidth1Change(int track);
  void CBoxUpDown1Change(int track);
  void SpBtnMode1Click(int track);
  void SpBtnSeven1Click(int track);
  void SpinInterval1Change(int track);
  void SpinInterval1DblClick(int track);
  void SpBtnKeyBrd1Click(int track);
  void Spin1ChChange(int track);
  void SpinCast1Change(int track);
  void CBoxCast1Change(int track);
  void SpBtnCreate1Click(int track);
  void SpBtnCreateMelodyClick();
  void SpBtnCreateChordClick();
  void SpBtnCreateBassClick();
  void SpBtnReset1Click(int track);
  void SpBtnDiv1Click(int track);
  void SpBtnSolo0Click(int track);  // tracks 0..12
  void SpBtnMute0Click(int track);
  void TrackBarVol0Change(int track);
  void CBoxDrum5Change(int track);
  void SpinDens5Change(int track);
  void SpBtnRandom5Click(int track);
  void SpBtnOpenWaveClick(int track);
  void SpBtnCloseWaveClick(int track);
  void GBoxTr1_1DragStart(int track, int box);  // captures the box
  void GBoxTr1_1DragOver();
  void GBoxTr1_1DragDrop(int track, int box);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The controls of one note track (1..4).
  struct TNoteRow {
    QComboBox* Root = nullptr;
    QComboBox* Key = nullptr;
    QComboBox* UpDown = nullptr;
    QComboBox* Cast = nullptr;
    QSpinBox* Width = nullptr;
    QSpinBox* Interval = nullptr;
    QSpinBox* CastNr = nullptr;
    QToolButton* KeyBrd = nullptr;
    QToolButton* Mode = nullptr;
    QToolButton* Seven = nullptr;
    QLabel* Instr = nullptr;
    std::vector<QWidget*> Advanced;  // shown with the advanced settings
  };
  // The controls of one beat track (5..12).
  struct TBeatRow {
    QComboBox* Drum = nullptr;
    QLabel* Wave = nullptr;
  };

  void BuildNoteRow(QWidget* row, int track);
  void BuildBeatRow(QWidget* row, int track);
  // A row's layout, and its controls: tagged with track t, hooked before an edit and running
  // their handler for t.
  using TRowHandler = void (TTrackRowsPart::*)(int);
  QGridLayout* RowGrid(QWidget* row);
  QComboBox* RowCombo(QWidget* parent, int t, const QString& name, const QStringList& items, int index,
                      const QString& hint, TRowHandler handler);
  QSpinBox* RowSpin(QWidget* parent, int t, const QString& name, int min, int max, int value,
                    const QString& hint, TRowHandler handler);
  QToolButton* RowButton(QWidget* parent, int t, const QString& name, const QString& caption,
                         const QString& hint, bool toggle, TRowHandler handler);
  // The commands every track row has, each kept in its family.
  enum class ERowCommand { Reset, Divide, Solo, Mute };
  QToolButton* RowCommand(QWidget* row, int t, ERowCommand command);
  QSlider* RowVolume(QWidget* row, int t, int position);  // TrackBarVol<t>
  // Runs a handler of track t for a control's signal: no exception leaves it.
  void Run(void (TTrackRowsPart::*handler)(int), int track);
  // The pre-edit hook on the pointer events that come before an edit.
  void HookPreEdit(QWidget* w);
  void SetGlyph(QToolButton* button, const char* file);
  void ShowPlayMode(int track);
  void AllChannelsOff();
  void SwitchOff(int channel);  // FChannel := channel, all notes off there
  void ReadGeneratorSettings(TNoteRow& row, int track);
  // A note track's spin kept in the song's field as one edit; a beat track keeps nothing.
  void KeepNoteSpin(int t, int TNoteTrack::*field, QSpinBox* TNoteRow::*spin);
  enum class TRegen { Seq, Width };
  void Regenerate(int track, TRegen kind);
  void RandomizeBeats(int track);
  void ClearTrackBy(int track, void (*clear)(TProject&, int));
  void ShowRootAndKey(int track);  // a derived track's lists follow the song, without handlers
  TNoteRow& Note(int track) { return notes_[track - 1]; }
  TBeatRow& Beat(int track) { return beats_[track - kNoteTracks - 1]; }

  TMtRandom& rng_;
  TBoxClipboard& clipboard_;
  TCellGridView* cells_ = nullptr;
  std::array<QFrame*, kTracks> panels_{};  // PanelTr1..12
  std::array<TNoteRow, kNoteTracks> notes_{};
  std::array<TBeatRow, kTracks - kNoteTracks> beats_{};
  // Families of every track: index 1..12; Solo, Mute and volume also 0 (track 0).
  std::array<QSpinBox*, kTracks + 1> seq_{}, dens_{};
  std::array<QToolButton*, kTracks + 1> solo_{}, mute_{}, create_{}, reset_{}, div_{};
  std::array<QSlider*, kTracks + 1> vol_{};
  QToolButton* bassMode1_ = nullptr;   // MelodyBass
  QToolButton* chordMode1_ = nullptr;  // MelodyChord
};

}  // namespace qv

#pragma once
// The channel panel of the main window: the sixteen channel buttons, the master sliders, the
// on-screen keyboard, the staff and the note names; received MIDI played and shown there, and
// the window's key shortcuts. GUI thread only, but PostMidiInData (any thread).
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "midi/midi_in_rules.h"
#include "midi/sounding_keys.h"
#include "midi/ui/midi_in_route.h"
#include "song/song_types.h"
#include "window/ui/window_part.h"

class QComboBox;
class QFrame;
class QLabel;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTimer;
class QToolButton;

namespace qv {


class IMWMIDIOut;
class TKeyboardView;
class TKeyPreview;
class TStaffView;

// What the channel part needs of the rest of the window beyond its context.
class IChannelHost {
 public:
  virtual ~IChannelHost() = default;
  virtual IMWMIDIOut* MidiOut() = 0;  // the output device in use; none before one is open
  // The Properties dialog's twins on the main window: the instrument group and the instrument.
  virtual QComboBox& GroupList() = 0;
  virtual QComboBox& InstrumentList() = 0;
  virtual void CellsChanged(const std::vector<int>& cells) = 0;  // notes were entered there
  virtual void ShowGlyph(QToolButton& button, const char* file) = 0;  // the picture of its state
  virtual void ShowChannelProperties(bool instruments) = 0;  // the Properties dialog, modal
  virtual void ToggleLargeKeyboard() = 0;
  // What the key shortcuts run.
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void SaveProject() = 0;
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  virtual void Exit() = 0;  // the normal exit, with its question about unsaved changes
  virtual void AddSyllable() = 0;  // the lyric timing run's next word
};

class TChannelPart : public TWindowPart<IChannelHost> {
  Q_OBJECT

 public:
  TChannelPart(IWindowContext& context, IChannelHost& host);
  ~TChannelPart() override;

  // Makes the MIDI panel, PanelMidi, and its controls under parent.
  QFrame* BuildPanel(QWidget* parent);
  QFrame* PanelMidi() const { return panel_; }
  // The large keyboard window's keys: lit and restored with the main keyboard's.
  void SetLargeKeyboard(TKeyboardView* keys) { large_ = keys; }
  // The large keyboard's keys play on the current channel; they enter no note.
  void LargeKeyDown(int note);
  void LargeKeyUp(int note);
  int SpinChannel() const;  // SpinEditCh, the keyboard's channel
  QSpinBox* SpinEditCh() const { return channel_; }
  // The properties' settings of the panel: the keyboard's channel (its switch run also when it
  // stays), the velocity and channel-select toggles and the three sliders; given back as the
  // controls hold them.
  void ShowKeyboardChannel(int channel);
  void ShowSettings(const TPropSettings& s);
  void KeepSettings(TPropSettings& s) const;
  void ShowTogglePictures();  // SpBtnVelocity's and SpBtnChSelect's pictures of their states
  void FocusPan();                       // TrackBarMPan takes the keys
  void ScrollKeyboardTo(int position);  // ScrollBoxKeys
  // Tells once, without waiting, when device 0's synthesiser failed to load: loadError says
  // why, none while it loads, empty when it loaded.
  void WatchSynthLoad(std::function<std::optional<std::string>()> loadError);

  TKeyboardView* KeyboardMain = nullptr;  // Key12..Key108
  TStaffView* Staff = nullptr;            // PanelNot with the heads Not36..Not88
  QLabel* PanelNotes = nullptr;           // name of the last lit note
  QLabel* PanelANotes = nullptr;          // name of the note the song plays
  TMidiInText MidiIn;                     // sStatus, sData1, sData2, sData1Data2 of the last message
  int iInstrGroup = 0;
  // The channel each sounding key's note-off goes to, per keyboard.
  TSoundingKeys SoundingMain, SoundingLarge, SoundingMidiIn;
  // Any thread: hands one received short message to DoMidiInData on the GUI thread, in order;
  // a note that needs nothing of the window is sent first, on the caller's thread.
  void PostMidiInData(int status, int data1, int data2);
  int PanelChannel() const;  // the channel whose button is down

 public slots:
  void DoMidiInData(int status, int data1, int data2) { HandleMidiIn(status, data1, data2, false); }
  void DoSysExData() {}
  void StatusCh(int n);  // StatusCh1..StatusCh16
  void SpinChange();
  void SpinEditChChange();
  void SpBtnCh1Click(int tag);
  void SpBtnCh1DblClick(int tag);
  void SpBtnNotesOffClick();
  void SpBtnVelocityClick() { Velocity(); }
  void SpBtnChSelectClick() { EnableBtns(); }
  void Velocity();
  void EnableBtns();
  void ShowVelocityPicture();
  void ShowChSelectPicture();
  void AllNotesOff();
  void AllNotesOff2();
  void CBoxMInstrChange();
  void TrackBarMVolChange();
  void TrackBarMPanChange();
  void TrackBarMModChange();
  void TrackBarMPitchChange();
  void TrackBarMPitchKeyDown();
  void TrackBarMPitchKeyUp() { PitchReset(); }
  void TrackBarMModKeyDown();
  void PitchReset();
  void SpBtnMResetClick();
  void PitchChange(int aData1, int aData2);
  void ModChange(int aData1, int aData2);
  void InitKeyboard();
  void Key36MouseDown(int note);
  void Key36MouseUp(int note);
  void EnterNotes();
  void ResetKeys();
  void LightNote(int note);
  void RestoreNote(int note);
  void KeybPlayingNoteOn();
  void KeybPlayingNoteOff();
  void FormKeyDown(int key);
  void FormKeyUp(int key);
  void FormKeyPress(const QString& text, int key);

 signals:
  void ShortcutClick(const QString& button);  // a key pressed this button

 protected:
  // Double clicks on the channel buttons and the keys of the pitch and modulation sliders.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Received MIDI on the window's thread: played (unless the input's thread has sent it),
  // entered, shown.
  void HandleMidiIn(int status, int data1, int data2, bool sent);
  // What the received MIDI's road needs of the window, published as the window goes to wait.
  void PublishMidiInRoute();
  TMidiInRoute midiInRoute_;
  bool routeWatched_ = false;
  void ClickByKey(const QString& button);
  void TransportLook(bool play, bool pause, bool stop, int rec);
  bool KeyHeld(int key) const;
  // A control of another part of the window, found by its name (the shortcuts press it).
  template <class W>
  W* WindowControl(const char* name) const;
  void BuildSliders(QFrame* midi);
  // Moves a slider and runs its handler once, whether or not the position changes.
  void SetAndRun(QSlider* slider, int position, void (TChannelPart::*handler)());

  QFrame* panel_ = nullptr;  // PanelMidi
  std::array<QToolButton*, kChannels> channelButtons_{};  // SpBtnCh1..SpBtnCh16
  QSlider* volume_ = nullptr;  // TrackBarMVol
  QSlider* pan_ = nullptr;     // TrackBarMPan
  QSlider* mod_ = nullptr;     // TrackBarMMod
  QSlider* pitch_ = nullptr;   // TrackBarMPitch
  QSpinBox* channel_ = nullptr;       // SpinEditCh, hidden
  QScrollArea* keysScroll_ = nullptr;  // ScrollBoxKeys
  QToolButton* velocity_ = nullptr;   // SpBtnVelocity
  QToolButton* chSelect_ = nullptr;   // SpBtnChSelect
  TKeyboardView* large_ = nullptr;    // the large keyboard window's keys
  TKeyPreview* keyPreview_ = nullptr;
  QTimer* synthWatch_ = nullptr;
};

}  // namespace qv

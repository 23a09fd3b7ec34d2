#pragma once
// The Properties dialog: the user picks the MIDI and audio devices, the recording format and each
// channel's instrument. It edits copies of the main window's twin controls; only an instrument
// choice acts at once (a preview on the channel shown). OK hands the copies back through the
// staged apply; Cancel, Esc and the window frame put every channel's committed program back.
#include <QDialog>
#include <array>

#include "app/prop_apply.h"

class QComboBox;
class QLabel;
class QListWidget;
class QSpinBox;

namespace qv {

class TFormMain;
class TSyncPropPart;

class TFormProp : public QDialog {
  Q_OBJECT
 public:
  explicit TFormProp(TFormMain* main);

  bool MInChanged = false;
  std::array<int, 16> iTempChInstr{};  // the copies of the channel programs, index channel - 1

  // What OK compares with the main window's twins.
  TPropChoice Choice() const;
  // The twins the staged apply takes back into the main window.
  const QListWidget* CheckBoxMIn() const { return midiIn_; }
  const QComboBox* CBoxMOut() const { return midiOut_; }
  const QComboBox* CBoxSRate() const { return sampleRate_; }
  const QComboBox* CBoxBits() const { return bits_; }
  const QComboBox* CBoxBuffer() const { return buffer_; }
  const QComboBox* CBoxPlay() const { return play_; }
  const QComboBox* CBoxRec() const { return rec_; }
  // The output latency chosen: 0 Automatic, else frames.
  unsigned LatencyChoice() const;
  void ShowInstrumentList(bool visible);  // CBoxMInstr and LblMInstr
  TSyncPropPart& SyncPart() const { return *sync_; }

 public slots:
  void FormShow();
  void SpinEditChChange();
  void CBoxMInstrChange();
  void CBoxGroupChange();
  void SetInstrumentChange();
  void CheckBoxMInClickCheck() { MInChanged = true; }
  void BtnOKClick();
  void BtnCancelClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void reject() override;  // Esc and the frame's close button: Cancel
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int Channel() const;
  void ShowRecordDeviceMessage();
  void ShowLatency();

  TFormMain* main_;
  QListWidget* midiIn_;
  QLabel* noMidiIn_;
  QComboBox* midiOut_;
  QComboBox* group_;
  QComboBox* instr_;
  QLabel* instrLabel_;
  QSpinBox* channel_;
  QComboBox* sampleRate_;
  QComboBox* bits_;
  QComboBox* buffer_;
  QComboBox* play_;
  QComboBox* rec_;
  QComboBox* latency_;  // Automatic, then the fixed choices
  QLabel* latencyNow_;  // the latency the stream plays at
  QLabel* onlyMonitors_;  // shown when every record device hears an output
  TSyncPropPart* sync_;
};

}  // namespace qv

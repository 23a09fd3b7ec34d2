#pragma once
// The sync part of the Properties dialog: who leads the song's time (CBoxSync), the MIDI input a
// MIDI clock leader sends on, MIDI clock out (CkBoxClockOut) and the JACK timebase
// (CkBoxJackMaster). It edits a copy; the dialog's OK hands the choice on.
#include <QGroupBox>
#include <string>
#include <vector>

#include "sync/sync_leader.h"

class QCheckBox;
class QComboBox;

namespace qv {

class TSyncPropPart : public QGroupBox {
  Q_OBJECT
 public:
  explicit TSyncPropPart(QWidget* parent);

  // The live choice into the controls, with the MIDI inputs to choose from (a kept input that is
  // not there now stays listed, so OK keeps it).
  void Show(const TSyncSettings& live, const std::vector<std::string>& inputs);
  TSyncSettings Choice() const;

 private:
  void ShowClockInput();  // the input list is for a MIDI clock leader only

  QComboBox* leader_;
  QComboBox* clockIn_;
  QCheckBox* clockOut_;
  QCheckBox* jackMaster_;
};

}  // namespace qv

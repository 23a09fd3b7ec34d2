/*
 * Shows the sync settings in a group of controls and reads an edited copy back. Show fills the
 * controls from the live settings, the user changes them, and Choice builds a new TSyncSettings
 * from what they hold then. The leader list's current index stands for the enum value in both
 * directions, and it also decides whether the input list is enabled.
 */
#include "sync/ui/sync_prop_part.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>

#include "sync/sync_lines.h"
#include "window/ui/accessible.h"
#include "window/ui/widgets.h"

namespace qv {

TSyncPropPart::TSyncPropPart(QWidget* parent) : QGroupBox("SyncProperties", parent) {
  setObjectName("GroupBoxSync");
  auto* layout = new QFormLayout(this);
  QStringList leaders;
  // Listed in the enum's order, since Show and Choice cast between the index and ESyncLeader.
  for (auto l : {ESyncLeader::Quintavel, ESyncLeader::MidiClock, ESyncLeader::JackTransport, ESyncLeader::AbletonLink})
    leaders << SyncLeaderName(l);
  leader_ = ComboBox(this, "CBoxSync", leaders, 0);
  clockIn_ = Named<QComboBox>(this, "CBoxClockIn");
  clockOut_ = Named<QCheckBox>(this, "CkBoxClockOut");
  clockOut_->setText("Send MIDI clock");
  jackMaster_ = Named<QCheckBox>(this, "CkBoxJackMaster");
  jackMaster_->setText("JACK timebase master");
  SetAccessible(leader_, "Tempo leader");
  SetAccessible(clockIn_, "MIDI clock input");
  SetAccessible(clockOut_, "Send MIDI clock");
  SetAccessible(jackMaster_, "JACK timebase master");
  layout->addRow("Tempo Leader", leader_);
  layout->addRow("MIDI Clock Input", clockIn_);
  layout->addRow("", clockOut_);
  layout->addRow("", jackMaster_);
  connect(leader_, &QComboBox::currentIndexChanged, this, [this] { ShowClockInput(); });
  // The connection reports only later changes, so the first state is set here.
  ShowClockInput();
}

void TSyncPropPart::Show(const TSyncSettings& live, const std::vector<std::string>& inputs) {
  SelectQuietly(leader_, static_cast<int>(live.Leader));
  {
    // Emptying and refilling would otherwise signal passing selections, such as the first item
    // added to an empty list.
    const QSignalBlocker block(clockIn_);
    clockIn_->clear();
    for (const std::string& in : inputs) clockIn_->addItem(QString::fromStdString(in));
    const QString kept = QString::fromStdString(live.ClockInput);
    if (!kept.isEmpty() && clockIn_->findText(kept) < 0) clockIn_->addItem(kept);
    // With "B" kept and inputs "A" and "C", "B" was appended above and index 2 is selected. With
    // nothing kept the first input is selected, or -1 when the list is empty.
    clockIn_->setCurrentIndex(kept.isEmpty() ? (clockIn_->count() ? 0 : -1) : clockIn_->findText(kept));
  }
  clockOut_->setChecked(live.ClockOut);
  jackMaster_->setChecked(live.JackMaster);
  ShowClockInput();
}

TSyncSettings TSyncPropPart::Choice() const {
  TSyncSettings s;
  // An index of -1, no selection, becomes 0 and so Quintavel.
  s.Leader = static_cast<ESyncLeader>(std::max(0, leader_->currentIndex()));
  // Under another leader ClockInput stays empty, even though the disabled list still shows an
  // input.
  if (s.Leader == ESyncLeader::MidiClock) s.ClockInput = clockIn_->currentText().toStdString();
  s.ClockOut = clockOut_->isChecked();
  s.JackMaster = jackMaster_->isChecked();
  return s;
}

void TSyncPropPart::ShowClockInput() { clockIn_->setEnabled(leader_->currentIndex() == static_cast<int>(ESyncLeader::MidiClock)); }

}  // namespace qv

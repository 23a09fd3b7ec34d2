#include "window/ui/accessible.h"

#include <QWidget>
#include <utility>

namespace qv {

void SetAccessible(QWidget* control, const QString& name, const QString& description) {
  if (!control) return;
  control->setAccessibleName(name);
  if (!description.isEmpty()) control->setAccessibleDescription(description);
}

QString TrackControlName(int track, const QString& what) {
  const QString owner = track == 0 ? QStringLiteral("Audio track") : QStringLiteral("Track %1").arg(track);
  return what.isEmpty() ? owner : owner + ' ' + what;
}

void NameSettingControls(std::initializer_list<QWidget*> controls) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"CheckBoxMIn", "MIDI input devices"},   {"CBoxMOut", "MIDI output device"},
      {"CBoxGroup", "Instrument group"},       {"CBoxMInstr", "Instrument"},
      {"SpinEditCh", "MIDI channel"},          {"CBoxSRate", "Record sample rate in Hz"},
      {"CBoxBits", "Record bits per sample"},  {"CBoxBuffer", "Record buffer size"},
      {"CBoxPlay", "Audio playback device"},   {"CBoxRec", "Audio record device"}};
  for (QWidget* control : controls) {
    if (!control) continue;
    for (auto [objectName, name] : kNames)
      if (control->objectName() == QLatin1String(objectName)) SetAccessible(control, name);
  }
}

QString CellPlaceName(int track, int box, int step) {
  return QStringLiteral("%1, box %2, step %3").arg(TrackControlName(track, {})).arg(box).arg(step);
}

}  // namespace qv

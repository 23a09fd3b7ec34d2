#include "window/ui/accessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QWidget>
#include <utility>

namespace qv {
namespace {

// Qt names a combo box by its current item on Linux (and leaves its label to a relation), so a
// list named by the program says only its value. This one says its name, and its current item as
// its value; the rest is as Qt's own: the item list as its child, the popup as its action.
class TNamedComboAccessible : public QAccessibleWidget {
 public:
  explicit TNamedComboAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value || (t == QAccessible::Name && Box()->accessibleName().isEmpty()))
      return Box()->currentText();
    return QAccessibleWidget::text(t);
  }
  int childCount() const override { return Box()->view() ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 && Box()->view() ? QAccessible::queryAccessibleInterface(Box()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && child == this->child(0) ? 0 : -1;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  void doAction(const QString& name) override {
    if (name != showMenuAction() && name != pressAction()) return;
    if (Box()->view() && Box()->view()->isVisible())
      Box()->hidePopup();
    else
      Box()->showPopup();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
};

// Asked as a list is made (it tells its first item), before the program names it: so every list
// that cannot be typed into gets this interface, and one without a name reads as Qt's own.
QAccessibleInterface* NamedControlFactory(const QString&, QObject* object) {
  auto* box = qobject_cast<QComboBox*>(object);
  if (!box || box->isEditable()) return nullptr;  // Qt's own, with its line edit
  return new TNamedComboAccessible(box);
}

}  // namespace

void InstallAccessibleNames() {
  static const bool kFactoryInstalled = (QAccessible::installFactory(NamedControlFactory), true);
  (void)kFactoryInstalled;
}

void SetAccessible(QWidget* control, const QString& name, const QString& description) {
  InstallAccessibleNames();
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
      {"CheckBoxMIn", "MIDI input devices"},  {"CBoxMOut", "MIDI output device"},
      {"CBoxGroup", "Instrument group"},      {"CBoxMInstr", "Instrument"},
      {"SpinEditCh", "MIDI channel"},         {"CBoxSRate", "Record sample rate in Hz"},
      {"CBoxBits", "Record bits per sample"}, {"CBoxBuffer", "Record buffer size"},
      {"CBoxPlay", "Audio playback device"},  {"CBoxRec", "Audio record device"},
      {"CBoxLatency", "Output latency"}};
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

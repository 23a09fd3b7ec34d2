// What a screen reader meets in the main window: every control it can use has a name a person
// understands, and the cell grid is a table of named cells that the keyboard walks and edits.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include "../../project/ui/project_window_fixture.h"
#include "grid/ui/cell_grid_view.h"
#include "project/ui/project_part.h"

using namespace qv;

namespace {

// The kinds of control a person acts on; labels, panels and meters only show.
bool IsInteractive(const QObject* o) {
  return qobject_cast<const QAbstractSlider*>(o) || qobject_cast<const QAbstractSpinBox*>(o) ||
         qobject_cast<const QAbstractButton*>(o) || qobject_cast<const QLineEdit*>(o) ||
         qobject_cast<const QComboBox*>(o) || qobject_cast<const QPlainTextEdit*>(o) ||
         qobject_cast<const QTextEdit*>(o);
}

// Every interface under root, depth first, root included.
void Walk(QAccessibleInterface* root, std::vector<QAccessibleInterface*>& out) {
  if (!root || !root->isValid()) return;
  out.push_back(root);
  for (int i = 0; i < root->childCount(); ++i) Walk(root->child(i), out);
}

// The controls whose name a screen reader could not read out: "objectName (class): name".
QStringList UnnamedControls(QWidget* window) {
  std::vector<QAccessibleInterface*> all;
  Walk(QAccessible::queryAccessibleInterface(window), all);
  QStringList bad;
  QMultiMap<QString, QString> byName;
  for (QAccessibleInterface* iface : all) {
    if (iface->object() && IsInteractive(iface->object()) && iface->role() != QAccessible::ScrollBar) byName.insert(iface->text(QAccessible::Name), iface->object()->objectName() + "/" + iface->object()->metaObject()->className());
  }
  for (const QString& n : byName.uniqueKeys()) if (byName.count(n) > 1) qWarning("dup %s: %s", qPrintable(n), qPrintable(QStringList(byName.values(n)).join(' ')));
  for (QAccessibleInterface* iface : all) {
    QObject* o = iface->object();
    if (!o || !IsInteractive(o)) continue;
    const QString name = iface->text(QAccessible::Name).trimmed();
    if (iface->role() == QAccessible::ScrollBar) continue;
    const QString value = iface->text(QAccessible::Value).trimmed();
    if (name.size() > 1 && name != o->objectName() && name != value) continue;
    bad << QString("%1 (%2): \"%3\"").arg(o->objectName(), o->metaObject()->className(), name);
  }
  return bad;
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  void everyControlOfTheMainWindowHasAName() {
    qvtest::ProjectWindow w;
    QStringList bad;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      qWarning("window %s %s visible %d", top->metaObject()->className(), qPrintable(top->objectName()), top->isVisible());
      bad += UnnamedControls(top);
    }
    for (const QString& b : bad) qWarning("unnamed: %s", qPrintable(b));
    QVERIFY2(bad.isEmpty(), qPrintable(QString::number(bad.size()) + " controls without a name"));
  }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_uitest.moc"

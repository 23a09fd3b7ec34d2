/*
 * Builds controls ready for use: the makers create a control through Named with its parent, name
 * and tag, and give it its starting state before returning it. Handlers the caller connects
 * afterwards therefore do not fire for the first values. For later changes from code,
 * SelectQuietly keeps a combo box silent.
 */
#include "window/ui/widgets.h"

#include <QBoxLayout>
#include <QSignalBlocker>

namespace qv {

QToolButton* SpeedButton(QWidget* parent, const QString& name, const QString& caption,
                         const QString& hint, bool toggle, int tag) {
  auto* b = Named<QToolButton>(parent, name, tag);
  b->setText(caption.isEmpty() ? hint : caption);
  b->setToolTip(hint);
  b->setCheckable(toggle);
  b->setAutoRaise(false);
  return b;
}

QComboBox* ComboBox(QWidget* parent, const QString& name, const QStringList& items, int index,
                    const QString& hint, int tag) {
  auto* c = Named<QComboBox>(parent, name, tag);
  c->addItems(items);
  c->setCurrentIndex(index);
  c->setToolTip(hint);
  return c;
}

QSpinBox* SpinEdit(QWidget* parent, const QString& name, int min, int max, int value,
                   const QString& hint, int tag) {
  auto* s = Named<QSpinBox>(parent, name, tag);
  // The range goes first: a new spin box holds 0 to 99, so a value of 120 set before it would be
  // cut to 99.
  s->setRange(min, max);
  s->setValue(value);
  s->setToolTip(hint);
  return s;
}

QSlider* TrackBar(QWidget* parent, const QString& name, Qt::Orientation o, int min, int max, int pos,
                  const QString& hint, int tag) {
  auto* s = Named<QSlider>(parent, name, tag);
  s->setOrientation(o);
  s->setRange(min, max);
  s->setValue(pos);
  if (o == Qt::Vertical) s->setInvertedAppearance(true);
  s->setToolTip(hint);
  return s;
}

QFrame* Panel(QWidget* parent, const QString& name, int height) {
  auto* p = Named<QFrame>(parent, name);
  p->setFrameShape(QFrame::StyledPanel);
  // The default of -1 leaves the height to the layout; 0 is already a fixed height.
  if (height >= 0) p->setFixedHeight(height);
  return p;
}

QLabel* Label(QWidget* parent, const QString& name, const QString& text) {
  auto* l = Named<QLabel>(parent, name);
  l->setText(text);
  return l;
}

QProgressBar* Gauge(QWidget* parent, const QString& name) {
  auto* g = Named<QProgressBar>(parent, name);
  g->setTextVisible(false);
  g->setRange(0, 100);
  g->setValue(0);
  return g;
}

void SelectQuietly(QComboBox* box, int index) {
  // Holds back every signal of the box, not just the index change, until the function returns.
  const QSignalBlocker block(box);
  box->setCurrentIndex(index);
}

std::vector<std::string> ItemTexts(const QComboBox* box) {
  std::vector<std::string> texts;
  for (int i = 0; i < box->count(); ++i) texts.push_back(box->itemText(i).toStdString());
  return texts;
}

QWidget* Labelled(QWidget* parent, const char* labelName, const QString& text, QSlider* control) {
  auto* box = new QWidget(parent);
  const bool vertical = control->orientation() == Qt::Vertical;
  // The cast gives both branches of the choice one type.
  QBoxLayout* l = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(box)) : new QHBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(2);
  control->setParent(box);
  l->addWidget(Label(box, labelName, text), 0, vertical ? Qt::AlignHCenter : Qt::AlignVCenter);
  // The slider takes all the stretch. A horizontal one has no alignment and fills its cell; a
  // vertical one is centred under its label.
  l->addWidget(control, 1, vertical ? Qt::AlignHCenter : Qt::Alignment());
  return box;
}


}  // namespace qv

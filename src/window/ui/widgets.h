#pragma once
// Small control helpers: every control carries its name as objectName and a Tag, and a
// speed button is a tool button whose "down" state is its checked state.
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVariant>
#include <string>
#include <vector>

namespace qv {

inline void SetTag(QObject* o, int tag) { o->setProperty("Tag", tag); }
inline int Tag(const QObject* o) { return o->property("Tag").toInt(); }

template <class W>
W* Named(QWidget* parent, const QString& name, int tag = 0) {
  auto* w = new W(parent);
  w->setObjectName(name);
  SetTag(w, tag);
  return w;
}

// A speed button: caption or hint, optionally a toggle that stays down.
QToolButton* SpeedButton(QWidget* parent, const QString& name, const QString& caption,
                         const QString& hint, bool toggle = false, int tag = 0);
QComboBox* ComboBox(QWidget* parent, const QString& name, const QStringList& items, int index,
                    const QString& hint = {}, int tag = 0);
QSpinBox* SpinEdit(QWidget* parent, const QString& name, int min, int max, int value,
                   const QString& hint = {}, int tag = 0);
// Vertical sliders have their minimum at the top, so the top is loudest.
QSlider* TrackBar(QWidget* parent, const QString& name, Qt::Orientation o, int min, int max, int pos,
                  const QString& hint = {}, int tag = 0);
QFrame* Panel(QWidget* parent, const QString& name, int height = -1);
QLabel* Label(QWidget* parent, const QString& name, const QString& text);
QProgressBar* Gauge(QWidget* parent, const QString& name);
// A slider with a short visible label naming it: above a vertical slider, before a horizontal.
// The slider moves into the box returned.
QWidget* Labelled(QWidget* parent, const char* labelName, const QString& text, QSlider* control);

// Sets a combo box from code without firing its handler.
void SelectQuietly(QComboBox* box, int index);
// The texts of a list's items, in order.
std::vector<std::string> ItemTexts(const QComboBox* box);

}  // namespace qv

#include "effects/ui/control_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace qv {
namespace {

QString ValueText(const TLv2Control& c, double value) {
  const QString number = c.Integer ? QString::number(std::lround(value)) : QString::number(value, 'g', 4);
  return c.Unit.empty() ? number : number + " " + QString::fromStdString(c.Unit);
}

}  // namespace

int ControlPosition(const TLv2Control& c, double value) {
  value = std::clamp(value, double(c.Min), double(c.Max));
  if (c.Integer) return static_cast<int>(std::lround(value));
  if (c.Max <= c.Min) return 0;
  const double at = c.Logarithmic ? std::log(value / c.Min) / std::log(double(c.Max) / c.Min)
                                  : (value - c.Min) / (double(c.Max) - c.Min);
  return static_cast<int>(std::lround(at * kControlSteps));
}

double ControlValue(const TLv2Control& c, int position) {
  if (c.Integer) return position;
  const double at = double(position) / kControlSteps;
  return c.Logarithmic ? c.Min * std::pow(double(c.Max) / c.Min, at) : c.Min + at * (double(c.Max) - c.Min);
}

TControlPanel::TControlPanel(QWidget* parent, const std::vector<TLv2Control>& controls,
                             const std::vector<double>& values, std::function<void(int, double)> set)
    : QWidget(parent) {
  setObjectName("PanelControls");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  outer->addWidget(scroll);
  auto* rows = new QWidget(scroll);
  auto* grid = new QGridLayout(rows);
  grid->setColumnStretch(1, 1);
  for (size_t i = 0; i < controls.size(); ++i) {
    const TLv2Control& c = controls[i];
    const int index = static_cast<int>(i);
    const double value = i < values.size() ? values[i] : c.Default;
    const QString name = QString::fromStdString(c.Symbol);
    auto* label = new QLabel(QString::fromStdString(c.Name), rows);
    label->setObjectName("Label_" + name);
    grid->addWidget(label, index, 0);
    if (c.Toggled) {
      auto* box = new QCheckBox(rows);
      box->setObjectName("Control_" + name);
      box->setChecked(value > 0);
      label->setBuddy(box);
      connect(box, &QCheckBox::toggled, this, [set, index](bool on) { set(index, on ? 1 : 0); });
      grid->addWidget(box, index, 1);
      continue;
    }
    if (!c.Points.empty()) {
      auto* list = new QComboBox(rows);
      list->setObjectName("Control_" + name);
      for (const auto& [v, text] : c.Points) list->addItem(QString::fromStdString(text), double(v));
      // The point nearest the value is shown.
      int nearest = 0;
      for (int p = 0; p < list->count(); ++p)
        if (std::abs(list->itemData(p).toDouble() - value) < std::abs(list->itemData(nearest).toDouble() - value))
          nearest = p;
      list->setCurrentIndex(nearest);
      label->setBuddy(list);
      connect(list, &QComboBox::currentIndexChanged, this,
              [set, index, list](int p) { set(index, list->itemData(p).toDouble()); });
      grid->addWidget(list, index, 1);
      continue;
    }
    auto* slider = new QSlider(Qt::Horizontal, rows);
    slider->setObjectName("Control_" + name);
    if (c.Integer)
      slider->setRange(static_cast<int>(std::lround(c.Min)), static_cast<int>(std::lround(c.Max)));
    else
      slider->setRange(0, kControlSteps);
    slider->setValue(ControlPosition(c, value));
    auto* shown = new QLabel(ValueText(c, value), rows);
    shown->setObjectName("Value_" + name);
    shown->setMinimumWidth(80);
    label->setBuddy(slider);
    connect(slider, &QSlider::valueChanged, this, [set, index, c, shown](int position) {
      const double v = ControlValue(c, position);
      shown->setText(ValueText(c, v));
      set(index, v);
    });
    grid->addWidget(slider, index, 1);
    grid->addWidget(shown, index, 2);
  }
  grid->setRowStretch(static_cast<int>(controls.size()), 1);
  scroll->setWidget(rows);
}

}  // namespace qv

/*
 * Builds a grid with a row for each control and output, and stores for each row a function in
 * show_ that puts a value into its widgets. The user's moves go out through the set callback with
 * the control's index; values from elsewhere come in through ShowValue and ShowOutputs, which call
 * the stored functions. Those of the controls block the widget's signals, so a shown value is not
 * sent back. Each row must add exactly one function, in row order, because show_ is indexed by row
 * and outputsFrom_ marks where the outputs begin.
 */
#include "effects/ui/control_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace qv {
namespace {

QString ValueText(const TLv2Control& c, double value) {
  // Four significant digits: 440.123 is shown as 440.1.
  const QString number = c.Integer ? QString::number(std::lround(value)) : QString::number(value, 'g', 4);
  return c.Unit.empty() ? number : number + " " + QString::fromStdString(c.Unit);
}

// The point nearest the value.
int NearestPoint(const QComboBox* list, double value) {
  // On a tie the earlier item stays: with points 0 and 10, the value 5 picks 0. An empty list
  // gives 0 too.
  int nearest = 0;
  for (int p = 0; p < list->count(); ++p)
    if (std::abs(list->itemData(p).toDouble() - value) < std::abs(list->itemData(nearest).toDouble() - value))
      nearest = p;
  return nearest;
}

}  // namespace

int ControlPosition(const TLv2Control& c, double value) {
  value = std::clamp(value, double(c.Min), double(c.Max));
  // An integer control's position is the value itself, not a share of kControlSteps, so its slider
  // needs the range Min to Max.
  if (c.Integer) return static_cast<int>(std::lround(value));
  // An empty range would divide by zero below.
  if (c.Max <= c.Min) return 0;
  // From 20 to 20000 on a logarithmic scale, 200 is a third of the way, position 333; from 0 to 2
  // on a linear one, 0.5 is position 250. The logarithmic form counts on Min and Max being of one
  // sign and not zero.
  const double at = c.Logarithmic ? std::log(value / c.Min) / std::log(double(c.Max) / c.Min)
                                  : (value - c.Min) / (double(c.Max) - c.Min);
  return static_cast<int>(std::lround(at * kControlSteps));
}

double ControlValue(const TLv2Control& c, int position) {
  if (c.Integer) return position;
  // The inverse of ControlPosition, but only to the nearest step: 200 went to 333 above, and 333
  // comes back as about 199.5.
  const double at = double(position) / kControlSteps;
  return c.Logarithmic ? c.Min * std::pow(double(c.Max) / c.Min, at) : c.Min + at * (double(c.Max) - c.Min);
}

TControlPanel::TControlPanel(QWidget* parent, const std::vector<TLv2Control>& controls,
                             const std::vector<double>& values, std::function<void(int, double)> set,
                             const std::vector<TLv2Control>& outputs)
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
    // A control without a value in the list starts at its default.
    const double value = i < values.size() ? values[i] : c.Default;
    const QString name = QString::fromStdString(c.Symbol);
    auto* label = new QLabel(QString::fromStdString(c.Name), rows);
    label->setObjectName("Label_" + name);
    grid->addWidget(label, index, 0);
    // Tested before the points, so a toggle that also has named points is still a check box.
    if (c.Toggled) {
      auto* box = new QCheckBox(rows);
      box->setObjectName("Control_" + name);
      box->setChecked(value > 0);
      show_.push_back([box](double v) {
        const QSignalBlocker quiet(box);
        box->setChecked(v > 0);
      });
      label->setBuddy(box);
      // Connected after the first value is set, so building the row tells the effect nothing; the
      // list and the slider below keep the same order.
      connect(box, &QCheckBox::toggled, this, [set, index](bool on) { set(index, on ? 1 : 0); });
      grid->addWidget(box, index, 1);
      continue;
    }
    if (!c.Points.empty()) {
      auto* list = new QComboBox(rows);
      list->setObjectName("Control_" + name);
      // The item carries its value as data, so the handlers need only the list and not the
      // control's points.
      for (const auto& [v, text] : c.Points) list->addItem(QString::fromStdString(text), double(v));
      list->setCurrentIndex(NearestPoint(list, value));
      show_.push_back([list](double v) {
        const QSignalBlocker quiet(list);
        list->setCurrentIndex(NearestPoint(list, v));
      });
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
    // Comes after setRange, since a slider holds its value within its range, at first 0 to 99.
    slider->setValue(ControlPosition(c, value));
    auto* shown = new QLabel(ValueText(c, value), rows);
    shown->setObjectName("Value_" + name);
    shown->setMinimumWidth(80);
    label->setBuddy(slider);
    // Takes the control by copy: the caller's vector may be gone when the function runs.
    show_.push_back([slider, shown, c](double v) {
      const QSignalBlocker quiet(slider);
      slider->setValue(ControlPosition(c, v));
      // Shows the value given, not the slider's, which is rounded to a step.
      shown->setText(ValueText(c, v));
    });
    connect(slider, &QSlider::valueChanged, this, [set, index, c, shown](int position) {
      const double v = ControlValue(c, position);
      shown->setText(ValueText(c, v));
      set(index, v);
    });
    grid->addWidget(slider, index, 1);
    grid->addWidget(shown, index, 2);
  }
  // The outputs below, read-only: a bar over the port's range and its value.
  for (size_t k = 0; k < outputs.size(); ++k) {
    const TLv2Control& c = outputs[k];
    const int row = static_cast<int>(controls.size() + k);
    const QString name = QString::fromStdString(c.Symbol);
    auto* label = new QLabel(QString::fromStdString(c.Name), rows);
    label->setObjectName("Label_" + name);
    auto* bar = new QProgressBar(rows);
    bar->setObjectName("Output_" + name);
    bar->setRange(0, kControlSteps);
    bar->setTextVisible(false);
    auto* shown = new QLabel(ValueText(c, c.Default), rows);
    shown->setObjectName("Value_" + name);
    shown->setMinimumWidth(80);
    // As an integer control, 3 in a range of 0 to 10 would be position 3 of 1000; as a linear one
    // it is 300.
    const TLv2Control linear = [&] {
      TLv2Control l = c;
      l.Integer = false;  // the bar spans the range in steps, whole numbers or not
      return l;
    }();
    show_.push_back([bar, shown, c, linear](double v) {
      bar->setValue(ControlPosition(linear, v));
      shown->setText(ValueText(c, v));
    });
    bar->setValue(ControlPosition(linear, c.Default));
    grid->addWidget(label, row, 0);
    grid->addWidget(bar, row, 1);
    grid->addWidget(shown, row, 2);
  }
  outputsFrom_ = controls.size();
  // The empty row after the last takes the spare height, so the others stay together at the top.
  grid->setRowStretch(static_cast<int>(controls.size() + outputs.size()), 1);
  scroll->setWidget(rows);
}

void TControlPanel::ShowValue(int index, double value) {
  // An index outside the controls is ignored, so an output's row cannot be set from here.
  if (index >= 0 && static_cast<size_t>(index) < outputsFrom_) show_[index](value);
}

void TControlPanel::ShowOutputs(const std::vector<float>& values) {
  // Stops at the shorter of the two: surplus values are dropped, and outputs without one keep what
  // they show.
  for (size_t k = 0; k < values.size() && outputsFrom_ + k < show_.size(); ++k)
    show_[outputsFrom_ + k](values[k]);
}

}  // namespace qv

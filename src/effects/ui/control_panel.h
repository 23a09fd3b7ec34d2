#pragma once
// The controls of an effect without an editor (an LV2 effect): a row for each control input with
// its name, a slider (a check box for a toggle, a list for an enumeration) and its value with its
// unit, and a read-only row for each control output (a meter). Moving one tells the effect at
// once; a value moved elsewhere (in the effect's own editor) is shown without being told back.
// GUI thread only.
#include <QWidget>
#include <cstddef>
#include <functional>
#include <vector>

#include "effects/io/lv2_controls.h"

namespace qv {

// A slider's position (0 .. kControlSteps) and a control's value: linear, logarithmic, or in
// whole steps (an integer control's slider has a step for each whole number).
inline constexpr int kControlSteps = 1000;
int ControlPosition(const TLv2Control& c, double value);
double ControlValue(const TLv2Control& c, int position);

class TControlPanel : public QWidget {
  Q_OBJECT
 public:
  // values: each control's value now, by parameter index; set: tells the effect one of them.
  TControlPanel(QWidget* parent, const std::vector<TLv2Control>& controls, const std::vector<double>& values,
                std::function<void(int index, double value)> set,
                const std::vector<TLv2Control>& outputs = {});
  // A control's value moved elsewhere, shown.
  void ShowValue(int index, double value);
  // The outputs' values, in their order.
  void ShowOutputs(const std::vector<float>& values);

 private:
  std::vector<std::function<void(double)>> show_;  // by control, then by output
  size_t outputsFrom_ = 0;
};

}  // namespace qv

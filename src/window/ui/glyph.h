#pragma once
// A button's picture of its state. GUI thread only.
#include <string>

class QToolButton;

namespace qv {

// The picture file in the program folder appDir; without it the caption alone shows the state.
void SetGlyph(QToolButton* button, const std::string& appDir, const char* file);

}  // namespace qv

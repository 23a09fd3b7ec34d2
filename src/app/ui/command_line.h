#pragma once
// The program's one command line, read before any window, display or sound server is made:
//   quintavel [OPTION...] [PROJECT.qvy]     the window, with the project loaded
//   quintavel --export-... OUT PROJECT.qvy   an export without a window (export/io/export_cli.h)
//   quintavel --list-effects                 the installed LV2 effects
//   quintavel --help | --version
// Qt's own options (-platform, -style, -session ...) are accepted and left to Qt.
#include <string>

#include "export/io/export_cli.h"

namespace qv {

struct TCommandLine {
  enum class EAction { Window, Export, Print, ListEffects, Wrong };
  EAction Action = EAction::Window;
  std::string Text;           // Print: the help or the version for stdout; Wrong: the one line that says why
  TExportRequest Export;      // Export: what to write
  std::string Platform;       // Window: -platform's value, else empty
  std::string Display;        // Window: -display's value, else empty
};

TCommandLine ReadCommandLine(int argc, char** argv);

// Why the window cannot be opened here, in one line; empty when it can: a window system's
// platform (xcb, wayland, Qt's default) with no display named, or an X display named that does
// not answer (Qt would abort on either).
std::string MissingDisplay(const TCommandLine& line);

}  // namespace qv

// Build step: turns the pattern sources under data/presets into the beat-preset folders and
// the demo project, written by the program's own project writer.
#include <iostream>

#include "project/pattern_source.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " SOURCE_DIR OUT_DIR\n";
    return 2;
  }
  const std::string error = qv::MakeProjectsFromSources(argv[1], argv[2]);
  if (!error.empty()) {
    std::cerr << error << "\n";
    return 1;
  }
  return 0;
}

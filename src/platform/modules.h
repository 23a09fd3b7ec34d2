#pragma once
// The program's own modules: libraries of a few functions over a large dependency (FFmpeg,
// FluidSynth, Qt's PDF viewer), loaded when first needed instead of at every start, when the
// dependency's hundred libraries took longer to load than the rest of the program.
#include <string>

namespace qv {

// Threads: any
// The entry point symbol of module fileName, loaded with its own symbols kept local and never
// unloaded: null with the reason in error. Looked for in $QUINTAVEL_MODULE_DIR when it is set
// (the build's tests, wherever their binaries lie), else beside the executable, else in
// ../lib/quintavel from it (an installed program). Any thread; loading twice is harmless.
void* ModuleEntry(const char* fileName, const char* symbol, std::string& error);

}  // namespace qv

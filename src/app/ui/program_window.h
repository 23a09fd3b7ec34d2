#pragma once
// The program's main window on the program's devices (the synthesiser, the MIDI devices, the
// sound server's streams and watch): made, shown and run until the event loop ends; then no note
// is left sounding on a device it opened. GUI thread; trace marks the start's stages.
class QApplication;

namespace qv {

class TAudioEngine;

int RunProgramWindow(QApplication& app, int argc, char** argv, int sigPipe, TAudioEngine& engine,
                     void (*trace)(const char*));

}  // namespace qv

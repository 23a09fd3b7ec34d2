#pragma once
// The transport's host over the main window and the other parts: the steps of Play, Pause and
// Stop that reach the audio file, the beat-track players, the recorder, the lyrics timing, the
// effect window and the project commands. GUI thread only.
#include <memory>

#include "sequencer/ui/transport_part.h"

namespace qv {

class TFormMain;

std::unique_ptr<ITransportPartHost> MakeTransportPartHost(TFormMain& form);

}  // namespace qv

#pragma once
// The take's input on a PulseAudio server (or PipeWire's PulseAudio server), through the server's
// own client library: when the server moves the stream to another source (its own went away),
// the recorder learns which one it hears now; and Stop takes in every frame the server sent
// before it, where the audio device library's stream drops what is still on its way.
#include <memory>
#include <string>

#include "record/io/recorder.h"

namespace qv {

// Threads: as ICaptureSource (recorder.h)
struct TAudioDevice;

// The record device of that name (empty: the default) and the rate to capture it at: the wanted
// one where the server converts it, else the one the device offers. What went wrong, none when found.
TRecordError FindCaptureDevice(const std::string& device, unsigned wantedRate, TAudioDevice& chosen,
                               unsigned& rate);

std::unique_ptr<ICaptureSource> MakePulseCapture();

}  // namespace qv

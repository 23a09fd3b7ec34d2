#pragma once
// What the main window keeps of a recording: the recorder, the timer that polls it, and when
// the take's input was seen ended while the sound server stayed.
#include <chrono>
#include <memory>
#include <optional>

class QTimer;

namespace qv {

class TRecorder;

struct TRecordParts {
  std::shared_ptr<TRecorder> Recorder;  // the capture stream, ring buffer and writer thread
  QTimer* TimerRecMeter = nullptr;      // polls the meter and the writer
  std::optional<std::chrono::steady_clock::time_point> InputEndedAt;
  // The watch tells of a server that went within this time of its streams ending.
  static constexpr std::chrono::milliseconds kServerTellsWithin{2500};
};

}  // namespace qv

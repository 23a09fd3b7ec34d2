#pragma once
// What the main window keeps of a recording: the recorder, the timer that polls it, and when
// the take's input was seen ended while the sound server stayed.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace qv {

class TRecorder;

struct TRecordParts {
  std::shared_ptr<TRecorder> Recorder;  // the capture stream, ring buffer and writer thread
  QTimer* TimerRecMeter = nullptr;      // polls the meter and the writer
  QTimer* TimerRecClose = nullptr;      // a take's close: looks for the recorder's threads' end
  std::optional<std::chrono::steady_clock::time_point> InputEndedAt;
  // A held take whose input the sound's return opens again: the song plays on (AfterReopen)
  // once the new capture delivers, or once it has had long enough; the timer looks.
  QTimer* TimerReopen = nullptr;
  std::function<void()> AfterReopen;
  bool Reopened = false;  // the reopen has ended well; now its first frames are waited for
  // The status line's news of the return (where the sound and the recording went), shown again
  // once the close of a take that did not get its input back has cleared the line.
  std::string TellAfterClose;
  std::chrono::steady_clock::time_point ReopenDeadline;
  // The new capture delivers within this time of its start, else the song goes on without it.
  static constexpr std::chrono::milliseconds kDeliversWithin{4000};
  // The watch tells of a server that went within this time of its streams ending.
  static constexpr std::chrono::milliseconds kServerTellsWithin{2500};
};

}  // namespace qv

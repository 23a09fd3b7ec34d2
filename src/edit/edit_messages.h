#pragma once
// The sentences of a beat track's wave file, in one place: the check says what is wrong with the
// file as a code with its data, and the words are made here.
#include <string>
#include <utility>

#include "audio/sample_file_error.h"

namespace qv {

enum class EWavProblem {
  None,
  NotFound,    // File
  Unreadable,  // File: it does not open as a sound
  NotWav,      // File: a sound, but no WAV
  TooLong,     // File, Seconds: the longest a beat track plays
  Samples,     // Sample: what the beat samples' loader found
};

struct TWavProblem {
  TWavProblem() = default;
  TWavProblem(EWavProblem code, std::string file, std::string reason = {}, int seconds = 0)
      : Code(code), File(std::move(file)), Reason(std::move(reason)), Seconds(seconds) {}
  TWavProblem(std::string file, TSampleFileError sample)
      : Code(EWavProblem::Samples), File(std::move(file)), Sample(std::move(sample)) {}
  EWavProblem Code = EWavProblem::None;
  std::string File;
  std::string Reason;
  int Seconds = 0;
  TSampleFileError Sample;
  explicit operator bool() const { return Code != EWavProblem::None; }
  bool operator==(const TWavProblem& o) const {
    return Code == o.Code && File == o.File && Reason == o.Reason && Seconds == o.Seconds &&
           Sample.Code == o.Sample.Code;
  }
};

// The message the user sees (empty for none).
std::string WavProblemMessage(const TWavProblem& problem);

}  // namespace qv

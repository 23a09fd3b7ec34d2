#pragma once
// The sentences of a beat track's wave file, in one place: the check says what is wrong with the
// file as a code with its data, and the words are made here.
#include <string>
#include <utility>

namespace qv {

enum class EWavProblem {
  None,
  NotFound,    // File
  Unreadable,  // File: it does not open as a sound
  NotWav,      // File: a sound, but no WAV
  TooLong,     // File, Seconds: the longest a beat track plays
  Samples,     // Reason: the sample reader's own sentence
};

struct TWavProblem {
  TWavProblem() = default;
  TWavProblem(EWavProblem code, std::string file, std::string reason = {}, int seconds = 0)
      : Code(code), File(std::move(file)), Reason(std::move(reason)), Seconds(seconds) {}
  EWavProblem Code = EWavProblem::None;
  std::string File;
  std::string Reason;
  int Seconds = 0;
  explicit operator bool() const { return Code != EWavProblem::None; }
  bool operator==(const TWavProblem&) const = default;
};

// The message the user sees (empty for none).
std::string WavProblemMessage(const TWavProblem& problem);

}  // namespace qv

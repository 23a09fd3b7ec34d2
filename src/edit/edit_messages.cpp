/*
 * Turns the code of a wave-file check into a sentence for the user, filled in with the file name,
 * the length limit or the sample loader's own message as the code needs.
 */
#include "edit/edit_messages.h"

#include "audio/audio_messages.h"

namespace qv {

std::string WavProblemMessage(const TWavProblem& problem) {
  const std::string quoted = "\"" + problem.File + "\"";
  switch (problem.Code) {
    case EWavProblem::None: return {};
    case EWavProblem::NotFound: return "The wave file " + quoted + " was not found.";
    case EWavProblem::Unreadable: return "The file " + quoted + " could not be read as a WAV sound.";
    case EWavProblem::NotWav: return "The file " + quoted + " is not a WAV sound.";
    case EWavProblem::TooLong:
      return "The wave file " + quoted + " is longer than " + std::to_string(problem.Seconds) +
             " seconds: a beat track plays short samples.";
    case EWavProblem::Samples: return SampleFileMessage(problem.Sample);
  }
  // Reached only by a value outside the enumerators, since each named code returns inside the
  // switch.
  return problem.Reason;
}

}  // namespace qv

#pragma once
// A sound file on track 0 of an engine: opened at the engine's rate, on player 0, its switch on
// at full gain. Returns the error text of the open, empty when it plays.
#include <filesystem>
#include <memory>
#include <string>

#include "audio/io/audio_engine.h"
#include "audio/io/track0_chain.h"
#include "audio/io/audio_stream.h"
#include "soundfile/soundfile_messages.h"

namespace qvtest {

inline std::string FileOnTrack0(qv::TAudioEngine& engine, const std::filesystem::path& file, double rate) {
  std::shared_ptr<qv::TAudioStream> stream;
  if (std::string error = qv::AudioFileReason(qv::TAudioStream::Open(file.string(), rate, stream)); !error.empty()) return error;
  qv::TTrack0Chain& t0 = engine.Track0();
  t0.Player(0).SetFile(stream);
  t0.SetSwitch(0, true);
  t0.SetGain(0, 1.0f);
  return "";
}

}  // namespace qvtest

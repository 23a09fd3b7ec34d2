// libFuzzer target: the audio file decoders (libsndfile and FFmpeg behind one open path) must
// refuse or decode any file without a crash, a hang or a read out of bounds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio/io/audio_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const char* const kExt[] = {".wav", ".wave", ".mp3", ".ogg", ".wma"};
  static const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::filesystem::path path =
      dir / ("qv-decoder-fuzz-" + std::to_string(::getpid()) + kExt[data[0] % 5]);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  qv::TDecodedAudio audio;
  if (qv::DecodeAudioFile(path.string(), 44100, audio).empty() &&
      (audio.left.size() != audio.right.size() || audio.fileFrames <= 0))
    __builtin_trap();
  std::filesystem::remove(path);
  return 0;
}

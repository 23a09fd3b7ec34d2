// libFuzzer target: the streamed audio file (libsndfile and FFmpeg behind one open path, the
// reader thread, its seeks and its count) must refuse or play any file without a crash, a hang
// or a read out of bounds.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/io/audio_stream.h"

namespace {

// Plays the stream from a frame until its end or a bound; false when a block was not finite.
bool PlaysFinite(qv::TAudioStream& stream, std::int64_t from, std::int64_t most) {
  constexpr int kBlock = 4096;
  std::vector<float> l(kBlock), r(kBlock);
  stream.Restart(from);
  for (std::int64_t at = from; at < from + most;) {
    const qv::TAudioStream::TFetched got = stream.Fetch(at, l.data(), r.data(), kBlock, true);
    for (int i = 0; i < kBlock; ++i)
      if (!std::isfinite(l[i]) || !std::isfinite(r[i])) return false;
    if (got.end) break;
    at += kBlock;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const char* const kExt[] = {".wav", ".wave", ".mp3", ".ogg", ".wma"};
  static const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::filesystem::path path =
      dir / ("qv-stream-fuzz-" + std::to_string(::getpid()) + kExt[data[0] % 5]);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 2), static_cast<std::streamsize>(size - 2));
  }
  std::shared_ptr<qv::TAudioStream> stream;
  if (!qv::TAudioStream::Open(path.string(), 44100, stream)) {
    // The count comes, and is never below what opened.
    for (int i = 0; i < 20000 && stream->FileFrames() < 0; ++i) std::this_thread::sleep_for(std::chrono::microseconds(500));
    if (stream->FileFrames() == 0) __builtin_trap();
    if (!PlaysFinite(*stream, 0, 1 << 20)) __builtin_trap();
    // A seek somewhere the second byte says, even past the end.
    const std::int64_t to = (stream->CountedFrames() + 4096) * data[1] / 255;
    if (!PlaysFinite(*stream, stream->StreamFrameOf(to), 1 << 18)) __builtin_trap();
  }
  stream.reset();
  std::filesystem::remove(path);
  return 0;
}

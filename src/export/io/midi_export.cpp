/*
 * Builds the whole MIDI or karaoke file in memory, then hands the bytes to one atomic write, so no
 * output is touched until the song has been converted. A karaoke export takes two calls:
 * LoadTimedLyrics finds the timing beside the audio file and checks it against the length, then
 * ExportKaraokeFile turns it into words for SongMidiFile. Failures come back as a TExportError
 * that carries the path concerned.
 */
#include "export/io/midi_export.h"

#include <vector>

#include "export/kar_lyrics.h"
#include "song/regular_file.h"
#include "song/text_lines.h"
#include "soundfile/io/audio_source.h"

namespace qv {
namespace {

TExportError WriteOut(const std::filesystem::path& out, const std::string& bytes) {
  std::string reason;
  if (WriteFileAtomic(out, bytes, &reason)) return {};
  return {EExportError::WriteFailed, out.string(), reason};
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

// A path without a stem, such as an empty one, gives "Untitled".
std::string SongNameOf(const std::string& projectFile) {
  const std::string stem = std::filesystem::path(projectFile).stem().string();
  return stem.empty() ? "Untitled" : stem;
}

TExportError ExportMidiFile(const TProject& song, const std::string& name, const std::filesystem::path& out,
                            TSongMidi* written) {
  TSongMidi midi = SongMidiFile(song, name);
  TExportError error = WriteOut(out, midi.Bytes);
  // Moved out only after WriteOut has used the bytes, and handed over even when the write failed:
  // the returned error alone tells the outcome.
  if (written) *written = std::move(midi);
  return error;
}

// lyrics is filled only after every check has passed, so a failed load leaves the caller's data as
// it was.
TExportError LoadTimedLyrics(const std::filesystem::path& audio, TTimedLyrics& lyrics,
                             std::int64_t knownFrames) {
  using E = EExportError;
  const auto notOpened = [&audio](TAudioFileError why) {
    TExportError error(E::AudioNotOpened, audio.string());
    error.Audio = std::move(why);
    return error;
  };
  TRegularFile file;
  if (TReadFailure failure = file.Open(audio))
    return notOpened({EAudioFileError::System, std::move(failure.Reason)});
  std::unique_ptr<IAudioSource> source;
  if (TAudioFileError error = OpenAudioSource(std::move(file), Lower(audio.extension().string()), source))
    return notOpened(std::move(error));
  std::int64_t frames = knownFrames >= 0 ? knownFrames : source->Info().frames;
  if (frames < 0) {  // counted as the player counts it: read through once
    // Room for 4096 interleaved frames, 8192 floats for stereo; counting at least one channel
    // keeps the buffer from being empty.
    std::vector<float> buf(4096 * static_cast<std::size_t>(std::max(source->Info().channels, 1)));
    frames = 0;
    for (long got; (got = source->Read(buf.data(), 4096)) > 0;) frames += got;
  }
  const std::filesystem::path timing = AKarFile(audio);
  TTimingRead read = ReadTimingFile(timing, frames, true);
  if (read.Status != ETimingRead::Loaded) {
    // A missing timing file gets its own error; every other status short of Loaded counts as
    // timing that does not fit.
    TExportError error(read.Status == ETimingRead::Missing ? E::NoTimingFile : E::TimingDoesNotFit, audio.string());
    error.Timing = timing.string();
    return error;
  }
  lyrics.Data = std::move(read.Data);
  lyrics.Rate = source->Info().rate;
  return {};
}

TExportError ExportKaraokeFile(const TProject& song, const std::string& name, const TTimedLyrics& lyrics,
                               std::int64_t syncFrames, const std::filesystem::path& out, TSongMidi* written) {
  const std::vector<TKarLyric> words = KaraokeLyrics(lyrics.Data, lyrics.Rate, syncFrames);
  TSongMidi midi = SongMidiFile(song, name, &words);
  TExportError error = WriteOut(out, midi.Bytes);
  if (written) *written = std::move(midi);
  return error;
}

}  // namespace qv

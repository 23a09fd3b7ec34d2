/*
 * Maps between file names and export formats, and gives each format's figures and texts. The name
 * functions rest on one lookup, ExportFormatOfExtension, which reports a WAV name as Wav16 because
 * an extension says nothing of the depth. Its callers therefore treat the WAV formats as one
 * family through IsWav, so that a 24-bit or float choice survives a ".wav" name. Nothing is kept
 * between calls.
 */
#include "export/audio_format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace qv {

namespace {

// Only the last extension counts, dot included: "Song.WAV" gives ".wav". A name that is just
// ".wav" gives an empty string, since a leading dot belongs to the stem.
std::string LowerExt(const std::string& name) {
  std::string ext = std::filesystem::path(name).extension().string();
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF, which non-ASCII bytes can be.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

bool IsWav(EExportFormat f) {
  return f == EExportFormat::Wav16 || f == EExportFormat::Wav24 || f == EExportFormat::WavFloat;
}

}  // namespace

const char* ExportFormatName(EExportFormat format) {
  switch (format) {
    case EExportFormat::Wav16:
      return "WAV 16-bit";
    case EExportFormat::Wav24:
      return "WAV 24-bit";
    case EExportFormat::WavFloat:
      return "WAV 32-bit float";
    case EExportFormat::Flac:
      return "FLAC";
    case EExportFormat::Ogg:
      return "Ogg Vorbis";
  }
  return "";
}

const char* ExportExtension(EExportFormat format) {
  if (format == EExportFormat::Flac) return ".flac";
  if (format == EExportFormat::Ogg) return ".ogg";
  return ".wav";
}

std::string ExportFilter(EExportFormat format) {
  if (format == EExportFormat::Flac) return "FLAC file (*.flac)";
  if (format == EExportFormat::Ogg) return "OggVorbis file (*.ogg)";
  return std::string(ExportFormatName(format)) + " file (*.wav *.wave)";
}

// On false, format is left unwritten, so callers must test the result before they read it.
bool ExportFormatOfExtension(const std::string& name, EExportFormat& format) {
  const std::string ext = LowerExt(name);
  if (ext == ".wav" || ext == ".wave") {
    format = EExportFormat::Wav16;
  } else if (ext == ".flac") {
    format = EExportFormat::Flac;
  } else if (ext == ".ogg") {
    format = EExportFormat::Ogg;
  } else {
    return false;
  }
  return true;
}

EExportFormat ExportFormatFor(const std::string& name, EExportFormat box) {
  EExportFormat typed;
  if (!ExportFormatOfExtension(name, typed)) return box;
  // Wav16 here means any WAV name, so a box set to Wav24 keeps its 24 bits.
  if (typed == EExportFormat::Wav16 && IsWav(box)) return box;
  return typed;
}

std::string ExportFileName(const std::string& name, EExportFormat format) {
  EExportFormat typed;
  if (ExportFormatOfExtension(name, typed) && (typed == format || (IsWav(typed) && IsWav(format))))
    return name;
  return name + ExportExtension(format);
}

float ExportSilenceLevel(EExportFormat format) {
  const float minus90 = std::pow(10.0f, -90.0f / 20.0f);
  switch (format) {
    case EExportFormat::Wav16:
      return 1.0f / 32768.0f;
    case EExportFormat::Wav24:
    case EExportFormat::Flac:  // written with 24 bits
      // The 24-bit step is about 1.2e-7 and -90 dB about 3.2e-5, so -90 dB wins.
      return std::max(1.0f / 8388608.0f, minus90);
    case EExportFormat::WavFloat:
    case EExportFormat::Ogg:
      return minus90;
  }
  return minus90;
}

std::int64_t ExportBytesPerSecond(EExportFormat format, int rate) {
  switch (format) {
    case EExportFormat::Wav16:
      // Channels times bytes per sample, widened to 64 bits first: 44100 Hz gives 176400.
      return std::int64_t{rate} * 2 * 2;
    case EExportFormat::Wav24:
      return std::int64_t{rate} * 2 * 3;
    case EExportFormat::WavFloat:
      return std::int64_t{rate} * 2 * 4;
    case EExportFormat::Flac:
    case EExportFormat::Ogg:
      return 0;
  }
  return 0;
}

std::string ExportLengthText(std::int64_t us) {
  // Negative lengths count as 0, and any started second counts whole: 80'000'001 us gives 81 s,
  // shown as "0:01:21".
  const std::int64_t s = (std::max<std::int64_t>(us, 0) + 999'999) / 1'000'000;
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  return text;
}

std::string ExportNameForFormat(const std::string& name, EExportFormat format) {
  EExportFormat typed;
  if (!ExportFormatOfExtension(name, typed) || typed == format || (IsWav(typed) && IsWav(format)))
    return ExportFileName(name, format);
  // The extension's length is taken from the name as typed: "song.WAV" is cut to 4 characters,
  // then gets ".flac".
  const std::size_t ext = name.size() - std::filesystem::path(name).extension().string().size();
  return name.substr(0, ext) + ExportExtension(format);
}

bool ExportRateValid(int rate) { return std::ranges::find(kExportRates, rate) != std::end(kExportRates); }

std::string ExportProgressText(double doneSeconds, double totalSeconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f s of %.1f s", doneSeconds, totalSeconds);
  return text;
}

}  // namespace qv

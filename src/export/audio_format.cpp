#include "export/audio_format.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace qv {

namespace {

std::string LowerExt(const std::string& name) {
  std::string ext = std::filesystem::path(name).extension().string();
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
  if (typed == EExportFormat::Wav16 && IsWav(box)) return box;
  return typed;
}

std::string ExportFileName(const std::string& name, EExportFormat format) {
  EExportFormat typed;
  if (ExportFormatOfExtension(name, typed) && (typed == format || (IsWav(typed) && IsWav(format))))
    return name;
  return name + ExportExtension(format);
}

bool ExportRateValid(int rate) { return std::ranges::find(kExportRates, rate) != std::end(kExportRates); }

std::string ExportWriteFailedMessage(const std::string& path, const std::string& reason) {
  return "Cannot write \"" + path + "\": " + reason + ".";
}

std::string ExportDoneMessage(const std::string& path) {
  return "The song was exported to \"" + path + "\".";
}

std::string ExportProgressText(double doneSeconds, double totalSeconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f s of %.1f s", doneSeconds, totalSeconds);
  return text;
}

}  // namespace qv

#pragma once
// What an audio export writes: the five formats, chosen by the extension typed or else by the
// dialog's format box, as a recording's format is, and the texts the export shows.
#include <cstdint>
#include <string>

namespace qv {

enum class EExportFormat { Wav16, Wav24, WavFloat, Flac, Ogg };
inline constexpr int kExportFormats = 5;

// The format box's items, in the order of EExportFormat.
const char* ExportFormatName(EExportFormat format);
// ".wav", ".flac" or ".ogg".
const char* ExportExtension(EExportFormat format);
// The save dialog's filter of the format.
std::string ExportFilter(EExportFormat format);

// The format the user meant: an extension typed into the name (".wav", ".wave", ".flac", ".ogg",
// any case) counts over the box; a ".wav" name keeps the box's WAV depth, or 16 bits when the box
// named another format. Without one of these extensions the box's choice holds.
EExportFormat ExportFormatFor(const std::string& name, EExportFormat box);
// The name with the format's extension: "song" gives "song.flac"; a name that already ends in
// one of the format's extensions is kept ("song.wave" stays).
std::string ExportFileName(const std::string& name, EExportFormat format);
// The name once the format box has chosen format: an extension of another format is replaced
// ("song.wav" gives "song.flac"), one of its own is kept, and a name without one gets it.
std::string ExportNameForFormat(const std::string& name, EExportFormat format);
// From the extension alone (the command line): ".wav"/".wave" 16 bits; false when it is none
// of the formats.
bool ExportFormatOfExtension(const std::string& name, EExportFormat& format);

// The level below which the format's file holds silence: the least step of 16 bits, or -90 dB
// for the deeper formats (their own step is far below what anyone hears). The tail after the
// song's Stop ends once the mix stays below it.
float ExportSilenceLevel(EExportFormat format);
// Bytes a second of the format at rate; 0 when it depends on the sound (FLAC, Ogg Vorbis).
std::int64_t ExportBytesPerSecond(EExportFormat format, int rate);

// The longest export: a longer song (a repeat count that runs for days) is refused before it
// starts, as it would fill the disk.
inline constexpr std::int64_t kMaxExportUs = std::int64_t{4} * 3600 * 1'000'000;
// "h:mm:ss", the seconds rounded up.
std::string ExportLengthText(std::int64_t us);
inline constexpr std::int64_t kExportTailMaxUs = 3'000'000;

// The rates an export offers: the device's two.
inline constexpr int kExportRates[] = {44100, 48000};
bool ExportRateValid(int rate);

// Texts of the export dialog and the command line.
inline constexpr const char* kExportAudioTitle = "Export audio file";
inline constexpr const char* kExportAudioMenu = "Export audio file...";
// "12.5 s of 80.0 s": the song's time rendered and its length.
std::string ExportProgressText(double doneSeconds, double totalSeconds);

}  // namespace qv

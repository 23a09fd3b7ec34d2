#pragma once
// What an audio export writes: the five formats, chosen by the extension typed or else by the
// dialog's format box, as a recording's format is, and the texts the export shows.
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
// From the extension alone (the command line): ".wav"/".wave" 16 bits; false when it is none
// of the formats.
bool ExportFormatOfExtension(const std::string& name, EExportFormat& format);

// The rates an export offers: the device's two.
inline constexpr int kExportRates[] = {44100, 48000};
bool ExportRateValid(int rate);

// Texts of the export dialog and the command line.
inline constexpr const char* kExportAudioTitle = "Export audio file";
inline constexpr const char* kExportAudioMenu = "Export audio file...";
inline constexpr const char* kOnceThroughNote =
    "The song has no repeat count, so it would never stop by itself: it is written once through its "
    "arrangement.";
inline constexpr const char* kExternalMidiNote =
    "Notes that play on an external MIDI device cannot be written as they sound there: the built-in "
    "synthesiser renders them.";
inline constexpr const char* kExportCancelled = "The export was cancelled; no file was written.";
// 'Cannot write "<name>": <reason>.' (the system's reason)
std::string ExportWriteFailedMessage(const std::string& path, const std::string& reason);
// 'The song was exported to "<name>".'
std::string ExportDoneMessage(const std::string& path);
// "12.5 s of 80.0 s": the song's time rendered and its length.
std::string ExportProgressText(double doneSeconds, double totalSeconds);

}  // namespace qv

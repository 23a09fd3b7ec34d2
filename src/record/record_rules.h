#pragma once
// The rules of a recording: its file name and format, the level slider and the capture rate.
#include <string>
#include <vector>

#include "record/record_messages.h"

namespace qv {

// The save dialog's filters: 1 WAV, 2 Ogg Vorbis.
inline constexpr const char* kRecFilter = "Wave file (*.wav *.wave);;OggVorbis file (*.ogg)";
inline constexpr const char* kRecDialogTitle = "Record audio file";

// ".wav" for filter 1 (and anything unknown), ".ogg" for filter 2.
std::string RecExtension(int filterIndex);
// The format the user meant: an extension typed into the name (".wav", ".ogg", any case) counts
// over the type box; without one the box's choice (1 WAV, 2 Ogg Vorbis) holds.
int RecFilterFor(const std::string& chosen, int filterIndex);
// A capture device that hears a sound output, not a microphone: PulseAudio names it "Monitor of ...".
bool IsOutputMonitor(const std::string& device);
// Every capture device is such a monitor (and there is one): a take can record only what plays.
bool OnlyOutputMonitors(const std::vector<std::string>& devices);

// The chosen name with its extension replaced by ext: "take" and "take.wave" give "take.wav";
// "my.take.mix" keeps "my.take". Folders are left as they are.
std::string RecFileName(const std::string& chosen, const std::string& ext);

// The file name without its folder.
std::string FileNameOnly(const std::string& path);

// The values of the settings lists by item index; an index outside the list keeps current.
int SampleRateOf(int index, int current);  // 11025, 44100, 48000, 96000, 192000
int BitsOf(int index, int current);        // 8, 16, 24, 32
int BufSizeOf(int index, int current);     // 512, 1024, 2048

struct TRecFormat {
  int SampleRate = 44100;
  int Bits = 16;
  bool operator==(const TRecFormat&) const = default;
};

// WAV records at the chosen rate and depth; Ogg Vorbis always at 44,100 Hz from 16 bits.
TRecFormat RecFormatFor(const std::string& sRext, int iSampleRate, int iBits);

// TrackBarRecVol: the level (10000 - position) / 10000, and its hint 100 - position div 100.
double RecLevel(int position);
int RecLevelHint(int position);

// The rate to capture at: the wanted one when the device offers it, else the lowest offered
// rate above it (so that only downsampling follows), else the highest offered. With nothing
// offered, the wanted rate.
unsigned CaptureRate(unsigned wanted, const std::vector<unsigned>& offered);

// A take's length, frames at rate: "0:07.5", "12:03.0" (minutes, seconds and tenths).
std::string TakeLength(unsigned long long frames, unsigned rate);

}  // namespace qv

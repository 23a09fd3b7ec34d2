#pragma once
// The settings the properties file keeps: each part of the window shows its own and gives them
// back (the file's lines are read and written in app/prop_file.h).
#include <array>
#include <string>
#include <vector>

#include "song/song_types.h"
#include "sync/sync_leader.h"

namespace qv {

// The settings the properties file keeps, as the live controls hold them.
struct TPropSettings {
  std::vector<bool> MidiInTicked;  // one per MIDI input device, in device order
  int MidiOut = 0;                 // CBoxMOut index
  int Group = 0;                   // CBoxGroup index
  int Instr = 0;                   // CBoxMInstr index
  int KeyboardChannel = 1;         // SpinEditCh, 1..16
  int SampleRateIndex = 1;         // CBoxSRate: 11025, 44100, 48000, 96000, 192000
  int BitsIndex = 1;               // CBoxBits: 8, 16, 24, 32
  int BufferIndex = 1;             // CBoxBuffer: 512, 1024, 2048
  int PlayDevice = 0;              // CBoxPlay index, -1 none
  int RecDevice = 0;               // CBoxRec index, -1 none
  // The devices chosen by name (lines 53 and 54, "0" without one): empty is the desktop's default.
  std::string PlayDeviceName;
  std::string RecDeviceName;
  // The sound server's own names of them (lines 55 and 56, "0" without one), found first.
  std::string PlayDeviceId;
  std::string RecDeviceId;
  int RecFileType = 1;             // 1 "Wave file", 2 "OggVorbis file"
  bool Maximized = false;
  int ASyncPos = 0;
  int BPMWhole = 90;
  int BPMTenths = 0;
  TChannelSettings Channels;
  bool Velocity = false;
  bool ChSelect = false;
  int MVolPos = -126;
  int MPanPos = 63;
  int MModPos = 0;
  TColor LyricsColor = 0x800000;
  int LyricsFontIndex = 6;
  int Vol0Pos = 2000;
  std::array<int, kTracks> TrackVolPos{-126, -126, -126, -126, -126, -126,
                                      -126, -126, -126, -126, -126, -126};
  int RecVolPos = 2000;
  std::array<int, 10> EqPos{30, 30, 30, 30, 30, 30, 30, 30, 30, 30};
  int RepeatCount = 0;
  int StopDelay = 1;
  TSyncSettings Sync;  // the lines after the 180 of older files
  // The output latency in frames, 0 Automatic (the line after the 180 of older files).
  unsigned OutputLatency = 0;
  TPropSettings() {
    for (int c = 0; c < kChannels; ++c) Channels[c].Instr = kDefaultPrograms[c];
  }
};

}  // namespace qv

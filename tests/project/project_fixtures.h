/*
 * Builds a song from a seed, and device settings to go with it, such that writing both to project
 * lines and loading them gives equal values back. The song's numbers are drawn inside the ranges a
 * load clamps to, and derived values (step keys, slot colours, keyboard sliders) are set as a load
 * would set them. The tracks are filled before the grid, because each note cell writes its track's
 * key into that track. The two functions belong together: the song's keyboard shows channel 1,
 * which is also the device's keyboard channel.
 */
#pragma once
// Songs for the project-file tests.
#include <random>
#include <string>

#include "project/project_loader.h"
#include "project/project_writer.h"
#include "song/note_names.h"

namespace qvtest {

// A song that uses every field the file keeps, with values a load gives back as they are:
// one soloed track, the keyboard on its channel's settings, slot colours of a stopped strip.
inline qv::TProject RichSong(unsigned seed) {
  using namespace qv;
  std::mt19937 rng(seed);
  // Both ends are included: pick(-20, -1) adds 0 to 19 to -20. The plain remainder gives the same
  // draws with every standard library, which std::uniform_int_distribution does not promise.
  auto pick = [&rng](int lo, int hi) {
    return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
  };
  TProject song;
  song.BPMWhole = pick(15, 240);
  song.BPMTenths = pick(0, 9);
  song.Track0 =
      TTrack0{false, true, pick(0, 10000), pick(-50000, 50000), "/music/song \xC3\xA9t\xC3\xA9.ogg"};
  // Values in braces are evaluated from left to right, so the draws keep their order and a seed
  // gives the same song with every compiler.
  for (auto& ch : song.Channels) ch = TChannel{pick(0, 127), pick(0, 126), pick(0, 126), pick(0, 16256)};
  song.Keyboard.Velocity = true;
  song.Keyboard.ChSelect = true;
  song.RecVolPos = pick(0, 10000);
  for (int& eq : song.EqPos) eq = pick(0, 40);
  song.DrumBalPos = pick(0, 126);
  song.RepeatCount = pick(0, 20);
  song.StopDelay = pick(0, 30);
  // The top bit is set, so as a signed 32-bit number this is -15584170.
  song.LyricsColor = 0xFF123456;  // written as a negative number
  song.LyricsFontIndex = pick(0, 9);
  song.TxtFileName = "/songs/lyrics.txt";
  for (int t = 1; t <= kNoteTracks; ++t) {
    TNoteTrack& n = song.Note(t);
    n = TNoteTrack{false,         t == 2,      false,           pick(0, 96),      pick(0, 1),
                   pick(0, 1),    t,           pick(0, 1) == 1, pick(1, 200) * 5, pick(1, 5),
                   pick(-20, -1), pick(1, 17), pick(-16, 16),   pick(0, 2),       pick(0, 1) == 1,
                   pick(-126, 0), {}};
  }
  // Only one track may be soloed here, since a later solo in the file would release this one; the
  // muted tracks are others, 2 and 7.
  song.Note(3).Solo = true;
  for (int t = 5; t <= kTracks; ++t)
    song.Beat(t) = TBeatTrack{false,         t == 7,
                              pick(0, 46),   pick(1, 5),
                              pick(-20, -1), t % 3 == 0 ? "/samples/kick " + std::to_string(t) + ".wav" : "",
                              pick(-126, 0)};
  for (int i = 0; i < kCells; ++i) {
    const int t = CellTrack(i);
    TCell& c = song.Grid[i];
    const int kind = pick(0, 5);
    if (IsNoteTrack(t)) {
      if (kind <= 2) {
        // A load empties a note cell whose number lies outside 12 to 128.
        const int note = pick(12, 128);
        c = TCell{clNote, std::to_string(note), NoteName(note)};
        // Box 3, step 5 gives index 2 * 16 + 4 = 36. The key must be the track's own, because a
        // load gives it to every note it reads.
        song.Note(t).Keys[(CellBox(i) - 1) * kSteps + CellStep(i) - 1] = song.Note(t).KeyIndex;
      } else if (kind == 3) {
        c = TCell{clSelected, "", ""};
      } else if (kind == 4) {
        c = TCell{0x0000FF, "text", "any hint"};  // a colour no mark uses
      }
    } else if (kind <= 2) {
      c.Color = clBeat;
    } else if (kind == 3) {
      c.Color = clStop;
    }
  }
  for (int k = 1; k <= kSlots; ++k) {
    TSlot& s = song.Arrangement.Slots[k - 1];
    s.Caption = k <= 20 ? std::to_string(pick(1, 8)) : "<";
    // A load works the colours out again by this same rule, so others would not come back.
    s.Color = k == 1 ? clSlotCurrent : (s.Caption == "<" ? clSlotFree : clSlotBox);
  }
  const TChannel& kb = song.Channels[0];
  // Volume and modulation are negated on the sliders, pan is not.
  song.Keyboard.MVolPos = -kb.Vol;
  song.Keyboard.MPanPos = kb.Pan;
  song.Keyboard.MModPos = -kb.Mod;
  return song;
}

inline qv::TProjDeviceLines RichDevice() {
  qv::TProjDeviceLines d;
  d.MidiIn[0] = "Checked";
  d.MidiIn[3] = "Checked";
  d.MidiOut = 2;
  d.Group = 3;
  d.Instr = 27;
  // Counts from 1, so this is Channels[0], the channel RichSong's keyboard sliders copy.
  d.KeyboardChannel = 1;
  d.SampleRate = 48000;
  d.Bits = 24;
  d.BufSize = 2048;
  d.PlayDevice = 1;
  d.RecDevice = -1;
  return d;
}

}  // namespace qvtest

/*
 * Supplies the texts for notes and instruments. NoteName builds a name from the note number, while
 * the other functions hand out fixed tables: two lists of 128 instruments in the same order, one
 * with short names and one with numbered full names, and the 16 groups that divide them. The
 * tables are built on first use and shared by reference, so callers get no copy of their own.
 */
#include "song/note_names.h"

namespace qv {

std::string NoteName(int note) {
  // The lowest note with a name is 12, "C0", and the highest is 128, "G9# / A9b". Others give an
  // empty string, which also keeps a negative remainder from being used as an index below.
  if (note < 12 || note > 128) return {};
  // The three tables share one index, the pitch class with C as 0. Each class has a letter either
  // in kWhite or in both kSharp and kFlat; an edit must keep that pairing, as the last two lines
  // of the function rely on it.
  static const char* const kWhite[12] = {"C", "", "D", "", "E", "F", "", "G", "", "A", "", "B"};
  static const char* const kSharp[12] = {"", "C", "", "D", "", "", "F", "", "G", "", "A", ""};
  static const char* const kFlat[12] = {"", "D", "", "E", "", "", "G", "", "A", "", "B", ""};
  const int pc = note % 12;
  // Note 60 gives 60 / 12 - 1 = 4, so it is "C4"; 59 gives 3 and is "B3".
  const std::string octave = std::to_string(note / 12 - 1);
  // The entry's first character tells whether this pitch class has a white-key letter.
  if (*kWhite[pc]) return kWhite[pc] + octave;
  // The octave stands between the letter and its sign: 61 gives "C4# / D4b". One octave serves
  // both names, because no black key lies across the step from B to C.
  return std::string(kSharp[pc]) + octave + "# / " + kFlat[pc] + octave + "b";
}

// Entries are found by position, counted from 0: 0 is "Ac.GrandPiano" and 127 is "Gunshot". The
// spellings differ from those in InstrumentList, so the two lists can be matched by index but not
// by text.
const std::array<std::string, 128>& InstrArray() {
  // A function-local static is initialised once, even when threads call together, and the returned
  // reference stays good until the program's statics are destroyed. The array type fixes the size:
  // a surplus name does not compile, but a dropped one does, moving the later names down and
  // leaving the last entry empty.
  static const std::array<std::string, 128> names{
      "Ac.GrandPiano", "BrightAcou.Piano", "Electric.Grd.Piano", "HonkyTonk.Piano",
      "Rhodes Piano", "Chorus Piano", "Harpsichord", "Clavinet",
      "Celesta", "Glockenspiel", "Music Box", "Vibraphone",
      "Marimba", "Xylophone", "Tubular Bells", "Dulcimer",
      "HammondOrgan", "PercussiveOrgan", "Rock Organ", "Church Organ",
      "Reed Organ", "Accordion", "Harmonica", "Tango Accordion",
      "Ac.Guitar_nylon", "Ac.Guitar_steel", "El.Guitar_jazz", "El.Guitar_clean",
      "El.Guitar_muted", "OverdrivenGuitar", "Distortion Guitar", "GuitarHarmonics",
      "Acoustic Bass", "El.Bass_finger", "El.Bass_pick", "Fretless Bass",
      "Slap Bass 1", "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
      "Violin", "Viola", "Cello", "Contrabass",
      "Tremolo Strings", "Pizzicato Strings", "Orchestral Harp", "Timpani",
      "StrngEnsemble1", "StrngEnsemble2", "Synth Strings 1", "Synth Strings 2",
      "Choir Aahs", "Voice Oohs", "Synth Voice", "Orchestra Hit",
      "Trumpet", "Trombone", "Tuba", "Muted Trumpet",
      "French Horn", "Brass Section", "Synth Brass 1", "Synth Brass 2",
      "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax",
      "Oboe", "English Horn", "Bassoon", "Clarinet",
      "Piccolo", "Flute", "Recorder", "Pan Flute",
      "Bottle Blow", "Shakuhachi", "Whistle", "Ocarina",
      "Lead 1_square", "Lead2_sawTooth", "Lead3_calliopeL.", "Lead4_chiffLead",
      "Lead 5_charang", "Lead 6_voice", "Lead 7_fifths", "Lead8_brass+lead",
      "Pad 1_newAge", "Pad 2_warm", "Pad 3_polysynth", "Pad 4_choir",
      "Pad 5_bowed", "Pad 6_metallic", "Pad 7_halo", "Pad 8_sweep",
      "FX 1_rain", "FX2_soundTrack", "FX 3_crystal", "FX4_atmosphere",
      "FX 5_bright", "FX 6_goblins", "FX 7_echoes", "FX 8_sci-fi",
      "Sitar", "Banjo", "Shamisen", "Koto",
      "Kalimba", "Bagpipe", "Fiddle", "Shanai",
      "Tinkle Bell", "Agogo", "Steel Drums", "Wood Block",
      "Taiko Drum", "Melodic Tom", "Synth Drum", "Reverse Cymbal",
      "GuitarFretNoise", "Breath Noise", "Seashore", "Bird Tweet",
      "Telephone Ring", "Helicopter", "Applause", "Gunshot",
  };
  return names;
}

// The number is part of the text and counts from 1, one more than the index: entry 24 reads "25
// Acoustic Guitar (nylon)". Nothing computes these numbers, so moving an entry means renumbering
// by hand.
const std::array<std::string, 128>& InstrumentList() {
  static const std::array<std::string, 128> names{
      "1 Acoustic Grand Piano", "2 Bright Acoustic Piano", "3 Electric Grand Piano",
      "4 Honky-tonk Piano", "5 Rhodes Piano", "6 Chorus Piano",
      "7 Harpsichord", "8 Clavinet", "9 Celesta",
      "10 Glockenspiel", "11 Music Box", "12 Vibraphone",
      "13 Marimba", "14 Xylophone", "15 Tubular Bells",
      "16 Dulcimer", "17 Hammond Organ", "18 Percussive Organ",
      "19 Rock Organ", "20 Church Organ", "21 Reed Organ",
      "22 Accordion", "23 Harmonica", "24 Tango Accordion",
      "25 Acoustic Guitar (nylon)", "26 Acoustic Guitar (steel)", "27 Electric Guitar (jazz)",
      "28 Electric Guitar (clean)", "29 Electric Guitar (muted)", "30 Overdriven Guitar",
      "31 Distortion Guitar", "32 Guitar Harmonics", "33 Acoustic Bass",
      "34 Electric Bass (finger)", "35 Electric Bass (pick)", "36 Fretless Bass",
      "37 Slap Bass 1", "38 Slap Bass 2", "39 Synth Bass 1",
      "40 Synth Bass 2", "41 Violin", "42 Viola",
      "43 Cello", "44 Contrabass", "45 Tremolo Strings",
      "46 Pizzicato Strings", "47 Orchestral Harp", "48 Timpani",
      "49 String Ensemble 1", "50 String Ensemble 2", "51 Synth Strings 1",
      "52 Synth Strings 2", "53 Choir Aahs", "54 Voice Oohs",
      "55 Synth Voice", "56 Orchestra Hit", "57 Trumpet",
      "58 Trombone", "59 Tuba", "60 Muted Trumpet",
      "61 French Horn", "62 Brass Section", "63 Synth Brass 1",
      "64 Synth Brass 2", "65 Soprano Sax", "66 Alto Sax",
      "67 Tenor Sax", "68 Baritone Sax", "69 Oboe",
      "70 English Horn", "71 Bassoon", "72 Clarinet",
      "73 Piccolo", "74 Flute", "75 Recorder",
      "76 Pan Flute", "77 Bottle Blow", "78 Shakuhachi",
      "79 Whistle", "80 Ocarina", "81 Lead 1 (square)",
      "82 Lead 2 (saw tooth)", "83 Lead 3 (calliope lead)", "84 Lead 4 (chiff lead)",
      "85 Lead 5 (charang)", "86 Lead 6 (voice)", "87 Lead 7 (fifths)",
      "88 Lead 8 (brass + lead)", "89 Pad 1 (new age)", "90 Pad 2 (warm)",
      "91 Pad 3 (polysynth)", "92 Pad 4 (choir)", "93 Pad 5 (bowed)",
      "94 Pad 6 (metallic)", "95 Pad 7 (halo)", "96 Pad 8 (sweep)",
      "97 FX 1 (rain)", "98 FX 2 (sound track)", "99 FX 3 (crystal)",
      "100 FX 4 (atmosphere)", "101 FX 5 (bright)", "102 FX 6 (goblins)",
      "103 FX 7 (echoes)", "104 FX 8 (sci-fi)", "105 Sitar",
      "106 Banjo", "107 Shamisen", "108 Koto",
      "109 Kalimba", "110 Bagpipe", "111 Fiddle",
      "112 Shanai", "113 Tinkle Bell", "114 Agogo",
      "115 Steel Drums", "116 Wood Block", "117 Taiko Drum",
      "118 Melodic Tom", "119 Synth Drum", "120 Reverse Cymbal",
      "121 Guitar Fret Noise", "122 Breath Noise", "123 Seashore",
      "124 Bird Tweet", "125 Telephone Ring", "126 Helicopter",
      "127 Applause", "128 Gunshot",
  };
  return names;
}

// Each group covers eight instruments in a row, so an instrument's group is its index divided by
// 8. Index 40, "41 Violin", gives 40 / 8 = 5, which is "41-48 Strings"; the ranges in the texts
// count from 1, like the numbers in InstrumentList.
const std::array<std::string, 16>& InstrumentGroups() {
  static const std::array<std::string, 16> groups{
      "1-8 Piano",       "9-16 Percussion",  "17-24 Organ",           "25-32 Guitar",
      "33-40 Bass",      "41-48 Strings",    "49-56 Ensemble",        "57-64 Brass",
      "65-72 Reed",      "73-80 Pipe",       "81-88 Synth Lead",      "89-96 Synth Pad",
      "97-104 Synth Effects", "105-112 Ethnic", "113-120 Percussive", "121-128 Sound Effects"};
  return groups;
}

}  // namespace qv

/*
 * Replays the song through TExportEventSource and lays its events on a fixed grid of 240 ticks a
 * step. Messages are sorted into one track for each note track and one shared by the beat tracks,
 * while channel-wide messages are copied to the tracks on that channel. Once the source runs dry
 * its end time fixes the common end tick, and the name, tempo and optional lyrics tracks are put
 * in front. Tracks without notes are dropped.
 */
#include "export/song_midi.h"

#include <algorithm>
#include <array>
#include <bitset>

#include "export/event_source.h"
#include "lyrics/lyrics_words.h"
#include "sequencer/solo_mute.h"
#include "sequencer/voices.h"
#include "song/text_lines.h"

namespace qv {
namespace {

// The source is drained one second of song time at a time.
constexpr std::int64_t kBlockUs = 1000000;

// One output track and the notes it has sounding, for the note-offs before an All Notes Off.
struct TOutTrack {
  TSmfTrack Smf;
  // Set by note-ons only, so a track that received nothing but settings stays out of the file.
  bool Notes = false;
  std::array<std::bitset<128>, kChannels> Sounding;

  // Follows the note-ons and note-offs in Sounding so that All Notes Off (controller 123) can be
  // spelled out as single note-offs before it is written itself.
  void Message(std::int64_t tick, const std::uint8_t* b, std::size_t n) {
    const int status = b[0] & 0xF0;
    const int ch = b[0] & 0x0F;
    if (status == 0xB0 && n == 3 && b[1] == 123) {
      for (int note = 0; note < 128; ++note)
        if (Sounding[ch][note]) {
          const std::uint8_t off[3] = {static_cast<std::uint8_t>(0x80 | ch), static_cast<std::uint8_t>(note),
                                       0};
          Smf.Channel(tick, off, 3);
        }
      Sounding[ch].reset();
    } else if (status == 0x90 && n == 3) {
      Notes = true;
      // A note-on with velocity 0 is a note-off in MIDI, so it clears the bit.
      Sounding[ch][b[1] & 0x7F] = b[2] != 0;
    } else if (status == 0x80 && n == 3) {
      Sounding[ch][b[1] & 0x7F] = false;
    }
    Smf.Channel(tick, b, n);
  }
};

// One cp1252 choice is passed for the whole file, so its texts never mix encodings.
std::string FileText(const std::string& utf8, bool cp1252) { return cp1252 ? ToWindows1252(utf8) : utf8; }

// A time from the press of Play on the steps, as Play's steps fall: the step it is in and
// how long after that step's tick.
std::int64_t TickOfTime(std::int64_t timeUs, std::int64_t stepUs) {
  const std::int64_t fromFirst = timeUs - TExportEventSource::kLeadSteps * stepUs;
  std::int64_t step = fromFirst / stepUs;
  // Division truncates towards zero; stepping down keeps the offset from 0 to below stepUs. With
  // steps of 125000, -50000 becomes step -1 plus 75000.
  if (fromFirst % stepUs < 0) --step;
  return StepTick(step, fromFirst - step * stepUs, stepUs);
}

}  // namespace

std::int64_t StepMicrosPerQuarter(int intervalMs) {
  // Four steps a quarter: 125 ms gives 500000 microseconds, which is 120 quarters a minute. An
  // interval below 1 counts as 1.
  return std::int64_t{kSmfTicksPerQuarter / kMidiTicksPerStep} * std::max(intervalMs, 1) * 1000;
}

std::int64_t StepTick(std::int64_t step, std::int64_t offsetUs, std::int64_t stepUs) {
  stepUs = std::max<std::int64_t>(stepUs, 1);
  // Doubling both sides and adding stepUs rounds to the nearest tick in whole numbers. With steps
  // of 125000, an offset of 62500 is tick 120, and in step 3 that is 840. An offset just short of
  // the next step may round up to that step's tick.
  const std::int64_t within =
      (std::max<std::int64_t>(offsetUs, 0) * kMidiTicksPerStep * 2 + stepUs) / (2 * stepUs);
  return std::max<std::int64_t>(step * kMidiTicksPerStep + within, 0);
}

// Compares a round trip: a character without a place comes back as '?' and differs, while a real
// '?' comes back unchanged.
bool FitsWindows1252(const std::string& utf8) {
  const std::string back = ToWindows1252(utf8);
  return Windows1252ToUtf8(back) == utf8;
}

std::string ToWindows1252(const std::string& utf8) {
  // Built once by decoding the bytes 0x80 to 0x9F, so this direction agrees with
  // Windows1252ToUtf8. An entry of 0 matches nothing, since characters below 0x80 are handled
  // before the table is searched.
  static const std::array<char32_t, 32> high = [] {
    std::array<char32_t, 32> t{};
    for (int b = 0x80; b < 0xA0; ++b) {
      const std::u32string c = ToU32(Windows1252ToUtf8(std::string(1, static_cast<char>(b))));
      t[b - 0x80] = c.empty() ? 0 : c[0];
    }
    return t;
  }();
  std::string out;
  for (const char32_t c : ToU32(utf8)) {
    // In these two ranges the Windows-1252 byte equals the Unicode number.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    char mapped = '?';
    for (int i = 0; i < 32; ++i)
      if (high[i] == c && c != 0xFFFD) mapped = static_cast<char>(0x80 + i);
    out += mapped;
  }
  return out;
}

TSongMidi SongMidiFile(const TProject& song, const std::string& nameUtf8,
                       const std::vector<TKarLyric>* lyrics) {
  TExportEventSource source(song);
  // Channels and volumes are read from the song the source plays, so they agree with its events.
  const TProject& played = source.Song();
  const std::int64_t stepUs = std::int64_t{source.IntervalMs()} * 1000;
  const std::int64_t q = StepMicrosPerQuarter(source.IntervalMs());
  TSongMidi result;
  result.OnceThrough = source.OnceThrough();

  // All or nothing: a single text that does not fit turns the name and all lyrics to UTF-8.
  bool cp1252 = FitsWindows1252(nameUtf8);
  if (lyrics)
    for (const TKarLyric& l : *lyrics) cp1252 = cp1252 && FitsWindows1252(l.Text);

  std::array<TOutTrack, kNoteTracks> notes;
  TOutTrack beats;
  std::array<int, kNoteTracks> channel{};
  for (int t = 1; t <= kNoteTracks; ++t) {
    channel[t - 1] = TrackChannel(played, t);
    notes[t - 1].Smf.Name("Track " + std::to_string(t));
  }
  beats.Smf.Name("Beat tracks");

  std::vector<TExportEvent> block;
  bool more = true;
  for (std::int64_t until = kBlockUs; more; until += kBlockUs) {
    block.clear();
    // The answer is looked at only after this block has been written, so the last events are not
    // lost.
    more = source.Pull(until, block);
    for (const TExportEvent& e : block) {
      const std::int64_t tick = StepTick(e.Step, e.StepOffsetUs, stepUs);
      const std::uint8_t* b = e.Bytes.data();
      if (e.Kind == TExportEventKind::SampleStart) {
        const int drum = MidiNote(DefaultDrumIndex(e.Track) + 35);
        // kDrumChannel counts from 1 and the status byte from 0, hence the subtraction. The
        // note-off before the note-on ends the previous hit, so repeated samples do not stack up.
        const std::uint8_t off[3] = {0x80 | (kDrumChannel - 1), static_cast<std::uint8_t>(drum), 0};
        const std::uint8_t on[3] = {0x90 | (kDrumChannel - 1), static_cast<std::uint8_t>(drum),
                                    static_cast<std::uint8_t>(TrVol(played, e.Track))};
        beats.Message(tick, off, 3);
        beats.Message(tick, on, 3);
        result.SampleDrums = true;
        continue;
      }
      if (e.Kind != TExportEventKind::Midi) continue;
      if (IsNoteTrack(e.Track)) {
        notes[e.Track - 1].Message(tick, b, e.Length);
      } else if (IsBeatTrack(e.Track)) {
        beats.Message(tick, b, e.Length);
      } else {  // the settings and the Stop: to each track on that channel
        // Note tracks may share a channel; each of them then gets its own copy.
        for (int t = 0; t < kNoteTracks; ++t)
          if (channel[t] == e.Channel()) notes[t].Message(tick, b, e.Length);
        if (e.Channel() == kDrumChannel) beats.Message(tick, b, e.Length);
      }
    }
  }

  // The tracks end a step after the Stop: Play stops on the tick of a step (without a stop
  // delay, the last step's), which then keeps its length; a song of whole boxes is whole bars.
  const std::int64_t endTick = TickOfTime(source.EndUs(), stepUs) + kMidiTicksPerStep;
  // Back from ticks to time: 3840 ticks at 500000 a quarter are 2000000 microseconds.
  result.EndUs = endTick * q / kSmfTicksPerQuarter;
  std::vector<TSmfTrack> tracks;
  TSmfTrack first;
  first.Name(FileText(nameUtf8, cp1252));
  first.TimeSignature(0, 4, 2);
  first.Tempo(0, q);
  if (lyrics) {
    first.Text(0, "@KMIDI KARAOKE FILE");
    first.Text(0, "@V0100");
    first.Text(0, "@IQuintavel");
  }
  first.End(endTick);
  // Goes first because in format 1 the tempo map belongs in the first track.
  tracks.push_back(std::move(first));
  if (lyrics) {
    TSmfTrack words;
    words.Name("Words");
    words.Text(0, "@T" + FileText(nameUtf8, cp1252));
    for (const TKarLyric& l : *lyrics) words.Text(TickOfTime(l.TimeUs, stepUs), FileText(l.Text, cp1252));
    // Words may lie beyond the end of the song; the later tick keeps the end event from closing
    // the track before them.
    words.End(std::max(endTick, words.LastTick()));
    tracks.push_back(std::move(words));
  }
  for (TOutTrack& t : notes)
    if (t.Notes) {
      t.Smf.End(endTick);
      tracks.push_back(std::move(t.Smf));
    }
  if (beats.Notes) {
    beats.Smf.End(endTick);
    tracks.push_back(std::move(beats.Smf));
  }
  result.Bytes = SmfFile(tracks);
  return result;
}

}  // namespace qv

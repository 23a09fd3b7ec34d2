/*
 * Builds the ordered step list that the window walks after a load. Any mode but BeatPreset gets
 * the full list; a beat preset keeps just the tempo, the beat tracks with their cells, the slots
 * and the closing steps. Both modes share one sequence, so a step's place among its neighbours is
 * the same in each.
 */
#include "project/load_steps.h"

namespace qv {

std::vector<TLoadStep> LoadSteps(ELoadMode mode) {
  const bool full = mode != ELoadMode::BeatPreset;
  std::vector<TLoadStep> steps;
  auto add = [&steps](ELoadStep kind, int track = 0) { steps.push_back({kind, track}); };
  if (full) {
    add(ELoadStep::InstrumentGroup);
    add(ELoadStep::Instrument);
    add(ELoadStep::ASync);
  }
  add(ELoadStep::Tempo);
  if (full) {
    add(ELoadStep::Velocity);
    add(ELoadStep::ChSelect);
    add(ELoadStep::LyricsColor);
    add(ELoadStep::LyricsFont);
    // Tracks 0..4 here and 5..12 in the shared loop below, so a full load still sets the volumes
    // in order 0..12.
    for (int t = 0; t <= kNoteTracks; ++t) add(ELoadStep::TrackVolume, t);
  }
  for (int t = 5; t <= kTracks; ++t) add(ELoadStep::TrackVolume, t);
  if (full) {
    add(ELoadStep::RecVolume);
    for (int band = 1; band <= 10; ++band) add(ELoadStep::EqBand, band);
    add(ELoadStep::RepeatCount);
    add(ELoadStep::StopDelay);
  }
  // Comes before the BeatTrack steps, which enable a drum list by whether its track has a wave
  // file.
  for (int t = 5; t <= kTracks; ++t) add(ELoadStep::WaveFile, t);
  add(ELoadStep::DrumBalance);
  if (full) {
    add(ELoadStep::AudioFile);
    add(ELoadStep::LyricsText);
    add(ELoadStep::Solo, 0);
    add(ELoadStep::Mute, 0);
    for (int t = 1; t <= kNoteTracks; ++t) {
      add(ELoadStep::Solo, t);
      add(ELoadStep::Mute, t);
      add(ELoadStep::NoteTrack, t);
    }
  }
  for (int t = 5; t <= kTracks; ++t) {
    add(ELoadStep::Solo, t);
    add(ELoadStep::Mute, t);
    add(ELoadStep::BeatTrack, t);
  }
  for (int box = 1; box <= kBoxes; ++box) {
    if (full) add(ELoadStep::NoteCells, box);
    add(ELoadStep::BeatCells, box);
  }
  add(ELoadStep::Slots);
  if (full) add(ELoadStep::SeqMath);
  add(ELoadStep::ModeEnding);
  add(ELoadStep::ChannelResend);
  add(ELoadStep::KeyboardChannel);
  add(ELoadStep::StopReset);
  return steps;
}

}  // namespace qv

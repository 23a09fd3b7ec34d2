#pragma once
// Which channel each sounding key went out on, so that its note-off reaches the same channel
// even when the current channel has changed meanwhile. GUI thread only.
#include <array>

namespace qv {

// Threads: GUI
class TSoundingKeys {
 public:
  // A note-on of note 0..127 went out on channel.
  void Pressed(int note, int channel) {
    if (note >= 0 && note < 128) channels_[note] = channel;
  }
  // The channel the note-off goes to: the one its note-on went to, else the current one.
  int Released(int note, int currentChannel) {
    if (note < 0 || note >= 128 || channels_[note] == 0) return currentChannel;
    const int ch = channels_[note];
    channels_[note] = 0;
    return ch;
  }
  bool Sounding(int note) const { return note >= 0 && note < 128 && channels_[note] != 0; }
  void Clear() { channels_.fill(0); }

 private:
  std::array<int, 128> channels_{};
};

}  // namespace qv

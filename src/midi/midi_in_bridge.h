#pragma once
// IMidiInTarget for a main window that lives on another thread: the input thread echoes notes
// at once, on the output in the slot and on the channel the window last published, and hands
// every window step (channel switch, note entry, key display, sliders) to the GUI thread in
// arrival order through a queue the window drains.
#include <array>
#include <atomic>

#include "midi/gui_post_queue.h"
#include "midi/midi_in_handler.h"
#include "midi/midi_out_slot.h"

namespace qv {

struct TMidiInEvent {
  enum Kind { StatusCh, EnterNote, KeyOn, KeyOff, Pitch, Mod } kind;
  int a = 0;  // the channel, the note, or data byte 1
  int b = 0;  // data byte 2
  TMidiInTexts texts;
};

class TMidiInBridge final : public IMidiInTarget {
 public:
  TMidiInBridge(TMidiOutSlot& out, TGuiPostQueue<TMidiInEvent>& events) : out_(out), events_(events) {}

  // Published by the GUI thread whenever the window's state changes.
  std::atomic<bool> willCloseApp{false};
  std::atomic<bool> chSelect{false};
  std::atomic<bool> keyVelocity{false};
  std::atomic<int> keyboardVelocity{126};
  std::atomic<int> channel{1};
  std::array<std::atomic<int>, 16> programs{};

  bool WillCloseApp() const override { return willCloseApp; }
  bool ChSelectDown() const override { return chSelect; }
  bool KeyVelocityDown() const override { return keyVelocity; }
  bool ChannelButtonDown(int n) const override { return n == channel; }
  int KeyboardVelocity() const override { return keyboardVelocity; }
  TMIDIChannel Channel() const override { return channel; }
  int ChInstr() const override { return programs[channel - 1]; }
  std::shared_ptr<IMWMIDIOut> MidiOut() override { return out_.Get(); }

  // The old channel's notes end and the new channel plays at once; the window follows.
  void StatusCh(int n) override {
    if (auto out = out_.Get()) out->SwitchAllNotesOff(channel);
    channel = n;
    events_.Post({TMidiInEvent::StatusCh, n, 0, {}});
  }
  void EnterNote(int noteNr) override { events_.Post({TMidiInEvent::EnterNote, noteNr, 0, {}}); }
  void KeybPlayingNoteOn(const TMidiInTexts& t) override { events_.Post({TMidiInEvent::KeyOn, 0, 0, t}); }
  void KeybPlayingNoteOff(const TMidiInTexts& t) override { events_.Post({TMidiInEvent::KeyOff, 0, 0, t}); }
  void PitchChange(int d1, int d2) override { events_.Post({TMidiInEvent::Pitch, d1, d2, {}}); }
  void ModChange(int d1, int d2) override { events_.Post({TMidiInEvent::Mod, d1, d2, {}}); }

 private:
  TMidiOutSlot& out_;
  TGuiPostQueue<TMidiInEvent>& events_;
};

}  // namespace qv

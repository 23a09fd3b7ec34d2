#pragma once
// The main window's seams to the sound and MIDI devices; the program sets them at start-up,
// tests their own. Unset ones do nothing.
#include <functional>
#include <string>

namespace qv {

struct TDeviceSeams {
  // Reopens the output stream on the named device; returns the error text, empty on success.
  std::function<std::string(const std::string& device)> OpenAudioOutput;
  // Closes track 0's players and the beat-track players; their files stay chosen for Play.
  std::function<void()> CloseTrackPlayers;
  std::function<void(int device, bool open)> SetMidiInOpen;
  // False when the output stream has stopped working since the last call (device unplugged,
  // sound server gone); the watch then moves the sound to the default device.
  std::function<bool()> AudioOutputAlive;
  // The name the lists show for the device the output stream plays on now, where the server may
  // have moved it; empty when not known (unset: never known).
  std::function<std::string()> AudioOutputDevice;
  // The output stream plays (its server takes frames, not only fills its buffer); Play waits
  // for it. Unset: there is no stream to wait for.
  std::function<bool()> OutputFlowing;
  // True when the sound server is away, asked once the output stream has failed: the stream may
  // tell of the server's loss before the watch does (unset: no server is watched).
  std::function<bool()> AudioServerAway;
  // True when the sound server is away or has been slow to answer just now: a stream opened now
  // could hold the window, so the open waits (unset: no server is watched).
  std::function<bool()> AudioServerSilent;
};

}  // namespace qv

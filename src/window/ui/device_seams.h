#pragma once
// The main window's seams to the sound and MIDI devices; the program sets them at start-up,
// tests their own. Unset ones do nothing.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// How an output stream's open ended: the index of the device that plays among those tried
// (-1: none), and why the first of them did not open.
struct TOutputOpened {
  int Opened = -1;
  std::string Error;
  bool Superseded = false;  // the sound's own Stop, or another open, took its place: nothing to tell
};
// Asked by the window until the open has ended.
using TOutputOpenPoll = std::function<std::optional<TOutputOpened>()>;

struct TDeviceSeams {
  // Reopens the output stream on the named device; returns the error text, empty on success.
  std::function<std::string(const std::string& device)> OpenAudioOutput;
  // The same on a thread of the sound's own, the window answering meanwhile: the stream opens
  // on the first of the devices that opens; ended runs (on any thread) once the poll has its
  // answer. Set, it is used instead of OpenAudioOutput.
  std::function<TOutputOpenPoll(const std::vector<std::string>& devices, std::function<void()> ended)>
      OpenAudioOutputLater;
  bool OpensOutput() const { return OpenAudioOutput || OpenAudioOutputLater; }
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
  // The output latency's choice (0 Automatic, else frames), taken at the stream's next open
  // (unset: no stream to tell).
  std::function<void(unsigned choice)> SetOutputLatency;
  // The latency the stream plays at (frames, 0: none yet) and how often Automatic has raised it.
  std::function<unsigned()> OutputLatencyInForce;
  std::function<int()> OutputLatencyRaises;
};

}  // namespace qv

#pragma once
// Every sentence of the MIDI layer the user sees, in one place: the devices and the encoder say
// what went wrong as a code with its data (the device, the number), and the words are made here.
#include <string>
#include <utility>

namespace qv {

// What the MIDI layer raises (EMWError and EMWMIDIError carry it with its words).
enum class EMidiError {
  OutIndex,          // Number: "List index out of bounds (%d)"
  InIndex,           // Number: "TMidiIn: Device index out of bounds! (%d)"
  OutNotFound,       // Device
  InNotFound,        // Device
  OutNotOpened,      // Device: the list's choice could not be opened
  ChannelNumber,     // Number
  ControllerNumber,  // Number
  DataByte,          // Number
  Message,           // a message that is no MIDI message
  NoPort,            // an output made without a port
  Unsupported,       // Reason: the call the output does not support
  System,            // Reason: the MIDI library's own words
};

struct TMidiError {
  TMidiError(EMidiError code, long long number = 0, std::string device = {}, std::string reason = {})
      : Code(code), Number(number), Device(std::move(device)), Reason(std::move(reason)) {}
  TMidiError(EMidiError code, std::string device) : Code(code), Device(std::move(device)) {}
  EMidiError Code;
  long long Number = 0;
  std::string Device;
  std::string Reason;
  bool operator==(const TMidiError&) const = default;
};

std::string MidiErrorMessage(const TMidiError& error);

// Why a JACK MIDI port does not play (none while it does).
enum class EJackProblem { None, ServerAway, PeerAway, NotConnected, ServerSilent, PortRefused, Closed };
// The reason in words: "the JACK server is away", "its port is not there", ...
std::string JackProblemText(EJackProblem problem);

// An open MIDI output device that does not play now, with the device's name and why.
enum class EMidiOutState { Plays, Opening, Silent, Failed };
struct TMidiOutStatus {
  TMidiOutStatus() = default;
  TMidiOutStatus(EMidiOutState state, std::string device, EJackProblem why = EJackProblem::None)
      : State(state), Device(std::move(device)), Why(why) {}
  EMidiOutState State = EMidiOutState::Plays;
  std::string Device;
  EJackProblem Why = EJackProblem::None;
  explicit operator bool() const { return State != EMidiOutState::Plays; }
  bool operator==(const TMidiOutStatus&) const = default;
};

// 'The MIDI output device "<name>" is opening.' and the like; empty while it plays.
std::string MidiOutStatusMessage(const TMidiOutStatus& status);

}  // namespace qv

/*
 * Builds the English texts shown for MIDI errors and for the state of an output device.
 * MidiErrorMessage picks its sentence by error code and fills in the number, device or reason that
 * the code uses. MidiOutStatusMessage completes its sentence with a fragment from JackProblemText.
 */
#include "midi/midi_messages.h"

namespace qv {
namespace {

std::string InParens(long long number) { return "(" + std::to_string(number) + ")"; }

}  // namespace

std::string MidiErrorMessage(const TMidiError& error) {
  using E = EMidiError;
  switch (error.Code) {
    case E::OutIndex: return "List index out of bounds " + InParens(error.Number);
    case E::InIndex: return "TMidiIn: Device index out of bounds! " + InParens(error.Number);
    case E::OutNotFound: return "MIDI output device could not be found: " + error.Device;
    case E::InNotFound: return "MIDI input device could not be found: " + error.Device;
    case E::OutNotOpened: return "The MIDI output device \"" + error.Device + "\" could not be opened.";
    case E::ChannelNumber: return "Invalid MIDI channel number " + InParens(error.Number);
    case E::ControllerNumber: return "Invalid MIDI controller number " + InParens(error.Number);
    case E::DataByte: return "Invalid MIDI data byte " + InParens(error.Number);
    case E::Message: return "Invalid MIDI message";
    case E::NoPort: return "No MIDI output port";
    case E::Unsupported: return error.Reason + " is not supported by this MIDI output";
    case E::System: return error.Reason;
  }
  // Reached only by a value outside the listed codes, as each case above returns.
  return error.Reason;
}

// The texts are fragments without a capital or full stop, because MidiOutStatusMessage puts them
// after a colon and adds the stop itself.
std::string JackProblemText(EJackProblem problem) {
  switch (problem) {
    case EJackProblem::None: return {};
    case EJackProblem::ServerAway: return "the JACK server is away";
    case EJackProblem::PeerAway: return "its port is not there";
    case EJackProblem::NotConnected: return "JACK did not connect it";
    case EJackProblem::ServerSilent: return "the JACK server does not answer";
    case EJackProblem::PortRefused: return "JACK refused a port of the program";
    case EJackProblem::Closed: return "closed";
  }
  return {};
}

// An empty result means there is nothing to report. A silent device "X" whose problem is PeerAway
// gives: The MIDI output device "X" is silent: its port is not there.
std::string MidiOutStatusMessage(const TMidiOutStatus& status) {
  const std::string device = "The MIDI output device \"" + status.Device + "\" ";
  switch (status.State) {
    case EMidiOutState::Plays: return {};
    case EMidiOutState::Opening: return device + "is opening.";
    case EMidiOutState::Silent: return device + "is silent: " + JackProblemText(status.Why) + ".";
    case EMidiOutState::Failed: break;
  }
  return device + "could not be opened: " + JackProblemText(status.Why) + ".";
}

}  // namespace qv

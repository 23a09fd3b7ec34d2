/*
 * Checks the wording of MIDI errors and of output device states, both kept as codes with data and
 * turned into English by MidiErrorMessage and MidiOutStatusMessage. The sentences are compared
 * character by character, so rewording one means changing its row here.
 */
#include "midi/midi_messages.h"

#include <gtest/gtest.h>

#include <utility>

#include "midi/midi_out.h"

namespace {

using qv::EJackProblem;
using qv::EMidiError;
using qv::EMidiOutState;

// Each code with its data gives the MIDI layer's words, and the exception carries both.
TEST(MidiMessages, EachErrorGivesItsSentence) {
  // An error holds a code, then a number or a device name, then a free text. The last two rows
  // pass 0 and {} to reach that text: Unsupported builds a sentence around it, while System gives
  // it back unchanged.
  const std::pair<qv::TMidiError, const char*> rows[] = {
      {{EMidiError::OutIndex, 9}, "List index out of bounds (9)"},
      {{EMidiError::InIndex, -1}, "TMidiIn: Device index out of bounds! (-1)"},
      {{EMidiError::OutNotFound, "Synth:out"}, "MIDI output device could not be found: Synth:out"},
      {{EMidiError::InNotFound, "Keys:in"}, "MIDI input device could not be found: Keys:in"},
      {{EMidiError::OutNotOpened, "Synth:out"}, "The MIDI output device \"Synth:out\" could not be opened."},
      {{EMidiError::ChannelNumber, 17}, "Invalid MIDI channel number (17)"},
      {{EMidiError::ControllerNumber, 128}, "Invalid MIDI controller number (128)"},
      {{EMidiError::DataByte, 200}, "Invalid MIDI data byte (200)"},
      {{EMidiError::Message}, "Invalid MIDI message"},
      {{EMidiError::NoPort}, "No MIDI output port"},
      {{EMidiError::Unsupported, 0, {}, "SwitchActiveNotesOff"},
       "SwitchActiveNotesOff is not supported by this MIDI output"},
      {{EMidiError::System, 0, {}, "MidiOutAlsa: error"}, "MidiOutAlsa: error"},
  };
  for (const auto& [error, message] : rows) {
    EXPECT_EQ(qv::MidiErrorMessage(error), message) << message;
    const qv::EMWMIDIError raised(error);
    // Compares characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(raised.what(), message);
    // The exception must keep the whole error, so that a handler can act on the code without
    // parsing the sentence.
    EXPECT_EQ(raised.Error(), error) << message;
  }
}

// An open device's state and why, after its name.
TEST(MidiMessages, EachOutputStatusGivesItsSentence) {
  // The part common to all the rows; words below holds just the ending, which depends on the state
  // and, for Silent and Failed, on the reason.
  const std::string device = "The MIDI output device \"Dump:in\" ";
  const struct Row {
    EMidiOutState state;
    EJackProblem why;
    const char* words;
  } rows[] = {
      {EMidiOutState::Opening, EJackProblem::None, "is opening."},
      {EMidiOutState::Silent, EJackProblem::ServerAway, "is silent: the JACK server is away."},
      {EMidiOutState::Silent, EJackProblem::PeerAway, "is silent: its port is not there."},
      {EMidiOutState::Silent, EJackProblem::NotConnected, "is silent: JACK did not connect it."},
      {EMidiOutState::Failed, EJackProblem::ServerSilent, "could not be opened: the JACK server does not answer."},
      {EMidiOutState::Failed, EJackProblem::PortRefused, "could not be opened: JACK refused a port of the program."},
      {EMidiOutState::Failed, EJackProblem::Closed, "could not be opened: closed."},
  };
  EXPECT_EQ(qv::MidiOutStatusMessage({}), "") << "it plays";
  for (const Row& r : rows)
    EXPECT_EQ(qv::MidiOutStatusMessage({r.state, "Dump:in", r.why}), device + r.words) << r.words;
}

}  // namespace

#include "midi/midi_messages.h"

#include <gtest/gtest.h>

#include "midi/midi_out.h"

namespace {

using qv::EJackProblem;
using qv::EMidiError;
using qv::EMidiOutState;

// Each code with its data gives the MIDI layer's words, and the exception carries both.
TEST(MidiMessages, EachErrorGivesItsSentence) {
  const struct Row {
    qv::TMidiError error;
    const char* message;
  } rows[] = {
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
  for (const Row& r : rows) {
    EXPECT_EQ(qv::MidiErrorMessage(r.error), r.message) << r.message;
    const qv::EMWMIDIError raised(r.error);
    EXPECT_STREQ(raised.what(), r.message);
    EXPECT_EQ(raised.Error(), r.error) << r.message;
  }
}

TEST(MidiMessages, EachOutputStatusGivesItsSentence) {
  const struct Row {
    qv::TMidiOutStatus status;
    const char* message;
  } rows[] = {
      {{}, ""},
      {{EMidiOutState::Opening, "Dump:in"}, "The MIDI output device \"Dump:in\" is opening."},
      {{EMidiOutState::Silent, "Dump:in", EJackProblem::ServerAway},
       "The MIDI output device \"Dump:in\" is silent: the JACK server is away."},
      {{EMidiOutState::Silent, "Dump:in", EJackProblem::PeerAway},
       "The MIDI output device \"Dump:in\" is silent: its port is not there."},
      {{EMidiOutState::Silent, "Dump:in", EJackProblem::NotConnected},
       "The MIDI output device \"Dump:in\" is silent: JACK did not connect it."},
      {{EMidiOutState::Failed, "Dump:in", EJackProblem::ServerSilent},
       "The MIDI output device \"Dump:in\" could not be opened: the JACK server does not answer."},
      {{EMidiOutState::Failed, "Dump:in", EJackProblem::PortRefused},
       "The MIDI output device \"Dump:in\" could not be opened: JACK refused a port of the program."},
      {{EMidiOutState::Failed, "Dump:in", EJackProblem::Closed},
       "The MIDI output device \"Dump:in\" could not be opened: closed."},
  };
  for (const Row& r : rows) EXPECT_EQ(qv::MidiOutStatusMessage(r.status), r.message) << r.message;
}

}  // namespace

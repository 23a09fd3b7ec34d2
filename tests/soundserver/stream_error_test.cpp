// Why a stream of the sound server did not open is a code with its data: each code gives its
// sentence, and each road to a failure gives its code, the same through the engine and the
// recorder that carry it.
#include "soundserver/soundserver_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ostream>
#include <string>

#include "audio/io/audio_engine.h"
#include "missing_resource.h"
#include "own_pulse_server.h"
#include "record/io/pulse_capture.h"
#include "soundserver/io/audio_devices.h"
#include "soundserver/io/device_stream.h"
#include "within.h"

namespace qv {
// A failed comparison shows the value's sentence.
void PrintTo(const TStreamError& error, std::ostream* os) {
  *os << static_cast<int>(error.Code) << " \"" << StreamErrorMessage(error) << "\"";
}
}  // namespace qv

namespace {

using qv::EStreamError;
using qv::TStreamError;
using Direction = qv::TDeviceStream::EDirection;

TEST(StreamErrors, EachCodeWithItsDataGivesItsSentence) {
  const std::string out = "Audio output device could not be ", in = "Audio record device could not be ";
  const struct Row {
    TStreamError error;
    std::string message;
  } rows[] = {
      {{}, ""},
      {{EStreamError::NoOutputDevice, true, ""}, "No audio output device"},
      {{EStreamError::NotFound, true, "Speakers"}, out + "found: Speakers"},
      {{EStreamError::NotFound, false, "USB Mic"}, in + "found: USB Mic"},
      {{EStreamError::NotFound, false, ""}, in + "found: "},
      {{EStreamError::ServerSilent, true, "Speakers"}, out + "opened: the sound server does not answer"},
      {{EStreamError::ServerSilent, false, "USB Mic"}, in + "opened: the sound server does not answer"},
      {{EStreamError::DeviceUnavailable, true, "Speakers"}, out + "opened: the device is not available"},
      {{EStreamError::DeviceUnavailable, false, "USB Mic"}, in + "opened: the device is not available"},
      {{EStreamError::FormatUnsupported, true, "Speakers"}, out + "opened: the format is not supported"},
      {{EStreamError::Refused, false, "USB Mic"}, in + "opened: the sound server refused the stream"},
  };
  for (const Row& r : rows) EXPECT_EQ(qv::StreamErrorMessage(r.error), r.message) << static_cast<int>(r.error.Code);
}

void Silence(void*, const float*, float* out, unsigned frames) {
  if (out) std::fill_n(out, 2 * frames, 0.0f);
}

TStreamError OpenOn(qv::TDeviceStream& stream, Direction direction, const qv::TAudioDevice& device) {
  unsigned channels = 2;
  std::string name;
  return stream.Open(direction, device, 44100, channels, 1024, &Silence, nullptr, "Quintavel test", name);
}

// A name the server does not list: found nowhere, by the stream and by those that carry its value.
TEST(StreamErrors, AnUnknownNameIsNotFoundWithTheNameAsked) {
  const std::string unknown = "No such device";
  const bool none = qv::AudioDevices().empty();
  const TStreamError output{none ? EStreamError::NoOutputDevice : EStreamError::NotFound, true, unknown};
  const TStreamError input{EStreamError::NotFound, false, unknown};
  qv::TAudioDevice chosen;
  EXPECT_EQ(qv::TDeviceStream::Find(Direction::Output, unknown, chosen), output);
  EXPECT_EQ(qv::TDeviceStream::Find(Direction::Input, unknown, chosen), input);
  qv::TDeviceStream stream;
  unsigned channels = 2;
  std::string name;
  EXPECT_EQ(stream.Open(Direction::Output, unknown, 44100, channels, 1024, &Silence, nullptr, "Quintavel test", name),
            output);
  EXPECT_FALSE(stream.IsOpen());

  qv::TEmbeddedSynth synth("");
  qv::TAudioEngine engine(synth);
  const qv::TEngineError refused = engine.Start(unknown);
  EXPECT_EQ(refused.Code, qv::EEngineError::StreamRefused);
  EXPECT_EQ(refused.Device, unknown);
  EXPECT_EQ(refused.Stream, output);
  unsigned rate = 0;
  EXPECT_EQ(qv::FindCaptureDevice(unknown, 44100, chosen, rate),
            (qv::TRecordError{qv::ERecordError::DeviceFailed, unknown, input}));
}

// A device found before that the stream's client does not list (it went away meanwhile).
TEST(StreamErrors, ADeviceNoLongerListedIsNotAvailable) {
  if (!qv::ConnectAudio()) QV_SKIP_MISSING("no sound server (source scripts/sound-server.sh)");
  qv::TAudioDevice gone;
  gone.id = "qv_test_gone";
  gone.name = "Gone";
  gone.outputChannels = gone.inputChannels = 2;
  qv::TDeviceStream stream;
  EXPECT_EQ(OpenOn(stream, Direction::Output, gone), (TStreamError{EStreamError::DeviceUnavailable, true, "Gone"}));
  EXPECT_EQ(OpenOn(stream, Direction::Input, gone), (TStreamError{EStreamError::DeviceUnavailable, false, "Gone"}));
  EXPECT_FALSE(stream.IsOpen());
}

// The server went away after its devices were found: the stream's open names the device and
// tells the server does not answer.
TEST(StreamErrors, AServerGoneAfterTheListingDoesNotAnswer) {
  using Server = qvtest::OwnPulseServer;
  if (!Server::Installed()) QV_SKIP_MISSING("pulseaudio is not installed");
  {
    Server server;
    ASSERT_TRUE(server.Start()) << "the test's own sound server did not start";
    qv::ReconnectAudioDevices();  // the clients so far are the shared server's
    qv::TAudioDevice speakers, mic;
    // A listing slower than a caller's short wait answers with the one before it.
    ASSERT_TRUE(qvtest::Within(std::chrono::seconds(10), [&] {
      return !qv::TDeviceStream::Find(Direction::Output, Server::kSecondName, speakers) &&
             !qv::TDeviceStream::Find(Direction::Input, Server::kSourceName, mic);
    }));
    server.Kill(SIGKILL);
    qv::TDeviceStream stream;
    EXPECT_EQ(OpenOn(stream, Direction::Output, speakers),
              (TStreamError{EStreamError::ServerSilent, true, Server::kSecondName}));
    EXPECT_EQ(OpenOn(stream, Direction::Input, mic),
              (TStreamError{EStreamError::ServerSilent, false, Server::kSourceName}));
    EXPECT_FALSE(stream.IsOpen());
  }
  qv::ReconnectAudioDevices();  // the shared server again, for the tests that follow
}

}  // namespace

/*
 * Checks the device lists and the audio engine against the real sound system, in one case by
 * recording what the engine plays. That test creates a null sink, starts the engine on it by
 * description and sends a note through MIDI output device 0, while parec records the sink's
 * monitor on a helper thread. Peak levels before and during the note then tell silence from sound.
 * Tests that need a device or server skip where it is absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/io/audio_devices.h"
#include "audio/io/audio_engine.h"
#include "midi/io/midi_devices.h"
#include "null_sink.h"

namespace {

// Records a monitor source for a while with parec; empty when that is not possible.
class MonitorRecorder {
 public:
  // The recording is bounded by timeout, which ends parec after the given seconds; that closes the
  // pipe and lets the reader loop end.
  MonitorRecorder(const std::string& monitor, double seconds) {
    const std::string cmd = "timeout " + std::to_string(seconds) +
                            " parec --raw --format=s16le --rate=44100 --channels=2 -d " + monitor +
                            " 2>/dev/null";
    pipe_ = ::popen(cmd.c_str(), "r");
    if (pipe_)
      reader_ = std::thread([this] {
        short buf[4096];
        std::size_t n;
        // The count is in 16-bit samples, left and right interleaved, and 0 at the end of the
        // pipe.
        while ((n = std::fread(buf, sizeof(short), 4096, pipe_)) > 0)
          samples_.insert(samples_.end(), buf, buf + n);
      });
  }
  std::vector<short> Finish() {
    // Join comes before pclose because the thread still reads from the pipe, and samples_ has no
    // lock. A second call, as from the destructor, finds nothing left to join or close.
    if (reader_.joinable()) reader_.join();
    if (pipe_) ::pclose(pipe_);
    pipe_ = nullptr;
    return samples_;
  }
  ~MonitorRecorder() { Finish(); }

 private:
  FILE* pipe_ = nullptr;
  std::thread reader_;
  std::vector<short> samples_;
};

// Full scale is 1: a sample of -16384 gives 0.5, and an empty recording gives 0.
double Peak(const std::vector<short>& samples) {
  double peak = 0;
  for (short s : samples) peak = std::max(peak, std::fabs(s / 32768.0));
  return peak;
}

std::size_t ThreadCount() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

bool PulseServerRuns() { return std::system("pactl info >/dev/null 2>&1") == 0; }

TEST(AudioDevices, OutputsAndInputsAreListedByName) {
  if (qv::AudioOutputNames().empty()) GTEST_SKIP() << "no audio output device on this machine";
  for (const std::string& name : qv::AudioOutputNames()) EXPECT_FALSE(name.empty());
  if (PulseServerRuns()) {
    const qvtest::NullSink sink;
    ASSERT_TRUE(sink.Loaded()) << "the null sink module could not be loaded";
    const auto outputs = qv::AudioOutputNames();
    EXPECT_NE(std::find(outputs.begin(), outputs.end(), sink.Description()), outputs.end());
    const auto inputs = qv::AudioInputNames();
    EXPECT_NE(std::find(inputs.begin(), inputs.end(), "Monitor of " + sink.Description()), inputs.end());
  }
}

TEST(AudioEngine, UnknownDeviceIsAClearError) {
  qv::TEmbeddedSynth synth;
  qv::TAudioEngine engine(synth);
  if (qv::AudioOutputNames().empty()) {
    EXPECT_EQ(engine.Start(), "No audio output device");
    return;
  }
  EXPECT_EQ(engine.Start("No such device"), "Audio output device could not be found: No such device");
  EXPECT_FALSE(engine.Running());
}

// A note sent to MIDI output device 0 comes out of the audio device, and a stopped engine leaves
// nothing running.
TEST(AudioEngine, NoteOnDeviceZeroIsHeardOnTheAudioDevice) {
  if (!PulseServerRuns() || qv::AudioOutputNames().empty())
    GTEST_SKIP() << "no PulseAudio server with an output device (source scripts/sound-server.sh)";
  if (std::system("command -v parec >/dev/null 2>&1") != 0) GTEST_SKIP() << "parec is not installed";
  const qvtest::NullSink sink;
  ASSERT_TRUE(sink.Loaded()) << "the null sink module could not be loaded";
  qv::TEmbeddedSynth synth;
  ASSERT_EQ(synth.LoadError(), "");
  qv::TAudioEngine engine(synth);
  // Counted after the synth and engine exist, so only threads begun from Start onward show up as a
  // difference.
  const std::size_t threadsBefore = ThreadCount();
  ASSERT_EQ(engine.Start(sink.Description()), "");
  EXPECT_EQ(engine.DeviceName(), sink.Description());
  qv::TMidiOutputs outputs(qv::TMidiApi::Alsa, &synth);
  auto out = outputs.MidiOut(0);

  MonitorRecorder silence(sink.Monitor(), 0.6);
  const double quiet = Peak(silence.Finish());

  MonitorRecorder recorder(sink.Monitor(), 1.5);
  // Gives parec time to connect; the note then sounds from about 0.3 to 0.9 s of the 1.5 s
  // recording.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  out->SendProgramChange(1, 0);
  out->SendNoteOn(1, 60, 120);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  out->SendNoteOff(1, 60, 0);
  // Waits out the recording while the engine still runs, and joins the reader so that it is not in
  // the later thread count.
  const std::vector<short> sound = recorder.Finish();
  engine.Stop();
  EXPECT_FALSE(engine.Running());
  EXPECT_EQ(ThreadCount(), threadsBefore) << "the stream left a thread running";
  ASSERT_FALSE(sound.empty()) << "nothing could be recorded from the monitor";
  EXPECT_LT(quiet, 0.001);
  EXPECT_GT(Peak(sound), 0.01);
  EXPECT_GT(engine.Callbacks(), 10u);
}

}  // namespace

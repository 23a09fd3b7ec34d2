// The recorder's real sides: an RtAudio input stream and a libsndfile file.
#include <fcntl.h>
#include <rtaudio/RtAudio.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/io/audio_devices.h"
#include "record/io/recorder.h"
#include "record/record_rules.h"

namespace qv {
namespace {

class TRtAudioCapture final : public ICaptureSource {
 public:
  ~TRtAudioCapture() override { Stop(); }

  std::string Open(const std::string& device, unsigned wantedRate, unsigned bufferFrames,
                   TSink sink) override {
    const RtAudio::Api api = PreferredAudioApi();
    const TAudioDevice* chosen = nullptr;
    const std::vector<TAudioDevice> devices =
        api == RtAudio::UNSPECIFIED ? std::vector<TAudioDevice>{} : AudioDevices(api);
    for (const TAudioDevice& d : devices)
      if (!chosen && d.inputChannels > 0 && (device.empty() ? d.isDefaultInput : d.name == device))
        chosen = &d;
    if (!chosen) return "Audio record device could not be found: " + device;
    try {
      audio_ = std::make_unique<RtAudio>(api);
      audio_->showWarnings(false);
      const RtAudio::DeviceInfo info = audio_->getDeviceInfo(chosen->id);
      rate_ = CaptureRate(wantedRate, info.sampleRates);
      channels_ = std::min(2u, chosen->inputChannels);
      RtAudio::StreamParameters params;
      params.deviceId = chosen->id;
      params.nChannels = channels_;
      unsigned frames = bufferFrames;
      RtAudio::StreamOptions options;
      options.streamName = "Quintavel recording";
      audio_->openStream(nullptr, &params, RTAUDIO_FLOAT32, rate_, &frames, &TRtAudioCapture::Callback, this,
                         &options);
      stereo_.assign(static_cast<std::size_t>(std::max(frames, 256u)) * 2, 0.0f);
      sink_ = std::move(sink);
    } catch (const std::exception& e) {
      audio_.reset();
      return std::string("Audio record device could not be opened: ") + e.what();
    }
    return {};
  }

  unsigned Rate() const override { return rate_; }

  std::string Start() override {
    try {
      if (audio_ && !audio_->isStreamRunning()) audio_->startStream();
    } catch (const std::exception& e) {
      return std::string("Audio record device could not be started: ") + e.what();
    }
    return {};
  }

  void Stop() override {
    if (!audio_) return;
    try {
      if (audio_->isStreamRunning()) audio_->stopStream();
      if (audio_->isStreamOpen()) audio_->closeStream();
    } catch (const std::exception&) {
    }
    audio_.reset();
  }

 private:
  static int Callback(void*, void* input, unsigned frames, double, unsigned, void* user) {
    auto* self = static_cast<TRtAudioCapture*>(user);
    if (!input) return 0;
    const auto* in = static_cast<const float*>(input);
    if (self->channels_ == 2) {
      self->sink_(in, frames);
      return 0;
    }
    // A mono device: both channels carry it.
    const unsigned room = static_cast<unsigned>(self->stereo_.size() / 2);
    for (unsigned done = 0; done < frames;) {
      const unsigned n = std::min(room, frames - done);
      for (unsigned i = 0; i < n; ++i) self->stereo_[2 * i] = self->stereo_[2 * i + 1] = in[done + i];
      self->sink_(self->stereo_.data(), n);
      done += n;
    }
    return 0;
  }

  std::unique_ptr<RtAudio> audio_;
  TSink sink_;
  unsigned rate_ = 44100;
  unsigned channels_ = 2;
  std::vector<float> stereo_;
};

int PcmFormat(int bits) {
  switch (bits) {
    case 8:
      return SF_FORMAT_PCM_U8;
    case 24:
      return SF_FORMAT_PCM_24;
    case 32:
      return SF_FORMAT_PCM_32;
    default:
      return SF_FORMAT_PCM_16;
  }
}

class TSndRecordFile final : public IRecordFile {
 public:
  ~TSndRecordFile() override { Close(); }

  std::string Create(const std::string& path, const std::string& ext, unsigned rate, int bits) override {
    if (path.empty() || path.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
      return "not a valid file name";
    // Never wait on a FIFO or write into a device: regular files only, checked on the descriptor.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return std::strerror(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return "not a regular file";
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 2;
    const bool ogg = ext == ".ogg";
    info.format = ogg ? (SF_FORMAT_OGG | SF_FORMAT_VORBIS) : (SF_FORMAT_WAV | PcmFormat(bits));
    sf_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!sf_) {
      const std::string reason = sf_strerror(nullptr);
      ::close(fd);
      std::remove(path.c_str());
      return reason;
    }
    sf_command(sf_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (ogg) {
      double quality = 0.6;
      sf_command(sf_, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    } else {
      sf_command(sf_, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);  // valid while it grows
    }
    return {};
  }

  std::string Write(const float* frames, std::size_t count) override {
    if (!sf_) return "the file is closed";
    const sf_count_t n = sf_writef_float(sf_, frames, static_cast<sf_count_t>(count));
    if (n == static_cast<sf_count_t>(count)) return {};
    const std::string reason = sf_strerror(sf_);
    return reason.empty() ? std::string("write error") : reason;
  }

  void Close() override {
    if (sf_) sf_close(sf_);
    sf_ = nullptr;
  }

 private:
  SNDFILE* sf_ = nullptr;
};

}  // namespace

std::unique_ptr<ICaptureSource> MakeRtAudioCapture() { return std::make_unique<TRtAudioCapture>(); }
std::unique_ptr<IRecordFile> MakeSndRecordFile() { return std::make_unique<TSndRecordFile>(); }

}  // namespace qv

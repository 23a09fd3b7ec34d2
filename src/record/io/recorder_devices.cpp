// The recorder's real sides: an input stream of the sound server and a libsndfile file.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "soundserver/io/audio_devices.h"
#include "soundserver/io/device_stream.h"
#include "record/io/pulse_capture.h"
#include "soundfile/io/sndfile_open.h"
#include "record/io/recorder.h"
#include "record/record_rules.h"

namespace qv {
namespace {

class TServerCapture final : public ICaptureSource {
 public:
  ~TServerCapture() override { Stop(); }

  TRecordError Open(const std::string& device, unsigned wantedRate, unsigned bufferFrames,
                    TSink sink) override {
    TAudioDevice chosen;
    if (TRecordError error = FindCaptureDevice(device, wantedRate, chosen, rate_)) return error;
    channels_ = 2;
    sink_ = std::move(sink);
    stereo_.assign(static_cast<std::size_t>(kMonoPiece) * 2, 0.0f);
    std::string name;
    TStreamError error = stream_.Open(TDeviceStream::EDirection::Input, chosen, rate_, channels_,
                                      std::max(bufferFrames, 64u), &TServerCapture::Callback, this,
                                      "Quintavel recording", name);
    if (error) return {ERecordError::DeviceFailed, device, std::move(error)};
    return {};
  }

  unsigned Rate() const override { return rate_; }

  TRecordError Start() override {
    if (stream_.IsOpen() && !started_) {
      if (!stream_.Start()) return {ERecordError::StartRefused};
      started_ = true;
    }
    return {};
  }

  void Stop() override {
    stream_.Close();
    started_ = false;
  }

  bool Ended() const override { return stream_.Failed(); }

 private:
  static constexpr unsigned kMonoPiece = 1024;

  static void Callback(void* user, const float* in, float*, unsigned frames) {
    auto* self = static_cast<TServerCapture*>(user);
    if (!in) return;
    if (self->channels_ == 2) {
      self->sink_(in, frames);
      return;
    }
    // A mono device: both channels carry it.
    for (unsigned done = 0; done < frames;) {
      const unsigned n = std::min(kMonoPiece, frames - done);
      for (unsigned i = 0; i < n; ++i) self->stereo_[2 * i] = self->stereo_[2 * i + 1] = in[done + i];
      self->sink_(self->stereo_.data(), n);
      done += n;
    }
  }

  TDeviceStream stream_;
  bool started_ = false;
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
  ~TSndRecordFile() override {
    Close();
    if (kept_ >= 0) ::close(kept_);
  }

  std::string Create(const std::string& path, const std::string& ext, unsigned rate, int bits) override {
    if (path.empty() || path.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
      return kNotValidFileName;
    // Never wait on a FIFO or write into a device: regular files only, checked on the descriptor.
    // Read and write: the kept descriptor below reads the take back when its path is gone.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return std::strerror(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return kNotRegularFile;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 2;
    const bool ogg = ext == ".ogg";
    info.format = ogg ? (SF_FORMAT_OGG | SF_FORMAT_VORBIS) : (SF_FORMAT_WAV | PcmFormat(bits));
    // The library writes through a duplicate of its own; fd is kept, and outlives its close.
    std::string reason;
    sf_ = SndfileOpenDuplicate(fd, SFM_WRITE, info, reason);
    if (!sf_) {
      ::close(fd);
      std::remove(path.c_str());
      return reason;
    }
    kept_ = fd;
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
    if (!sf_) return kFileClosed;
    errno = 0;
    const sf_count_t n = sf_writef_float(sf_, frames, static_cast<sf_count_t>(count));
    if (n == static_cast<sf_count_t>(count)) return {};
    // The system's reason where a write of the file failed: the Vorbis writer reports a full
    // disk as an internal error of its own, or as none.
    if (errno != 0) return std::strerror(errno);
    const std::string reason = sf_strerror(sf_);
    return reason.empty() ? std::string(kWriteError) : reason;
  }

  void Close() override {
    if (sf_) sf_close(sf_);
    sf_ = nullptr;
  }

  int KeptDescriptor() const override { return kept_; }

 private:
  SNDFILE* sf_ = nullptr;
  int kept_ = -1;
};

}  // namespace

// The PulseAudio server's own client where it answers (it follows a move of the take); else
// the audio device library's stream (JACK, ALSA).
std::unique_ptr<ICaptureSource> MakeDeviceCapture() {
  if (AudioBackendName() == "pulse") return MakePulseCapture();
  return std::make_unique<TServerCapture>();
}
std::unique_ptr<IRecordFile> MakeSndRecordFile() { return std::make_unique<TSndRecordFile>(); }

}  // namespace qv

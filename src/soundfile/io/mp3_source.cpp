// MP3 seeks. Measured against reading the file through: mpg123 (under libsndfile) lands on the
// asked frame, but its first few hundred frames after a seek can differ, as the decoder's
// overlap and bit reservoir start empty; from 1,152 frames on they were always the same.
// So a seek goes a margin earlier and reads forward to the frame. In MPEG-2 and 2.5 files (rates
// below 32 kHz) the frames land as exactly, but mpg123 then rounds the last bit of many samples
// otherwise than reading through did (by 1e-7 at most, for as long as it plays): its synthesis
// keeps a phase across seeks that depends on all it decoded before and cannot be reset from
// outside. The places of the frames, which the lyrics timing stores, are the same.
//
// The time goes into finding the frame: a decoder knows the place of every frame it has been
// past, and one it has not been to is scanned for (0.3 s for an hour). A spare decoder of the
// same file scans ahead while the reader has time; a seek that the playing decoder would have
// to scan for takes the spare, which already knows the place, and the old one becomes the spare.
//
// All decoders of a file, the count's too, read one view of it, which leaves damage out.
#include <algorithm>
#include <vector>

#include "soundfile/io/mp3_view.h"
#include "soundfile/io/sndfile_open.h"
#include "soundfile/io/sndfile_source.h"
#include "soundfile/io/wav_header.h"

namespace qv {

TSndfileSource::~TSndfileSource() {
  if (sf_) sf_close(sf_);
}

TAudioFileError TSndfileSource::Open(bool headerExact) {
  SF_INFO info{};
  // Told before libsndfile, which names the fault only in its own terms.
  if (TAudioFileError header = WavHeaderProblem(file_.Fd())) return header;
  std::string reason;
  sf_ = SndfileOpenDuplicate(file_.Fd(), SFM_READ, info, reason);
  if (!sf_) return {EAudioFileError::Library, std::move(reason)};
  if (info.channels < 1 || info.samplerate <= 0) return {EAudioFileError::NoSound};
  info_.rate = info.samplerate;
  info_.channels = info.channels;
  headerFrames_ = info.frames;
  // An Ogg file cut off before its last page reports the largest count: like MP3 and Ogg
  // files in general, it is counted as it is read.
  if (headerExact && info.frames >= 0 && info.frames != SF_COUNT_MAX) info_.frames = info.frames;
  return {};
}

TAudioFileError TSndfileSource::OpenVirtual(SF_VIRTUAL_IO& io, std::shared_ptr<void> user) {
  user_ = std::move(user);
  SF_INFO info{};
  sf_ = sf_open_virtual(&io, SFM_READ, &info, user_.get());
  if (!sf_) return {EAudioFileError::Library, sf_strerror(nullptr)};
  if (info.channels < 1 || info.samplerate <= 0) return {EAudioFileError::NoSound};
  info_.rate = info.samplerate;
  info_.channels = info.channels;
  headerFrames_ = info.frames;
  return {};
}

long TSndfileSource::Read(float* out, int maxFrames) {
  const sf_count_t got = sf_readf_float(sf_, out, maxFrames);
  if (got > 0) {
    at_ += got;
    reach_ = std::max(reach_, at_);
    return static_cast<long>(got);
  }
  if (sf_error(sf_) != SF_ERR_NO_ERROR) {
    error_ = {EAudioFileError::Library, sf_strerror(sf_)};
    return -1;
  }
  return 0;
}

bool TSndfileSource::Seek(std::int64_t frame) {
  if (sf_seek(sf_, frame, SEEK_SET) != frame) {
    // libsndfile refuses a frame past its count before it moves; a decoder that fails on its way
    // there (a damaged MP3 shorter than its header says) may have stopped anywhere.
    if (frame <= headerFrames_) at_ = -1;
    return false;
  }
  at_ = frame;
  reach_ = std::max(reach_, at_);
  return true;
}

namespace {

constexpr std::int64_t kMarginFrames = 8 * 1152;      // eight MP3 frames: the overlap and reservoir
constexpr std::int64_t kScanStepFrames = 30 * 44100;  // a few milliseconds of scanning at a time

class TMp3Source final : public IAudioSource {
 public:
  TMp3Source(std::shared_ptr<TMp3View> view, std::unique_ptr<TSndfileSource> player)
      : view_(std::move(view)), player_(std::move(player)) {
    info_ = player_->Info();
    damaged_ = view_->Damaged();
    cutOff_ = view_->CutOff();
  }

  long Read(float* out, int maxFrames) override {
    const long got = player_->Read(out, maxFrames);
    if (got < 0) error_ = player_->Error();
    damaged_ = view_->Damaged();
    cutOff_ = view_->CutOff();
    return got;
  }

  bool Seek(std::int64_t frame) override {
    if (spare_ && spare_->Reach() >= frame && player_->Reach() < frame) std::swap(player_, spare_);
    const std::int64_t from = std::max<std::int64_t>(frame - kMarginFrames, 0);
    // Past the header's (estimated) count: reading forward.
    if (frame < player_->At() || from > player_->At()) {
      if (!player_->Seek(from) && (frame < player_->At() || player_->At() < 0) && !player_->Seek(0)) return false;
    }
    scratch_.resize(static_cast<std::size_t>(4096) * static_cast<std::size_t>(info_.channels));
    while (player_->At() < frame) {
      const long got =
          Read(scratch_.data(), static_cast<int>(std::min<std::int64_t>(4096, frame - player_->At())));
      if (got <= 0) return false;
    }
    return true;
  }

  bool Prepare() override {
    if (!spare_ && !spareFailed_) {
      spare_ = Decoder(view_);
      spareFailed_ = !spare_;
    }
    if (!spare_ || prepared_) return false;
    const std::int64_t to = std::min(spare_->Reach() + kScanStepFrames, spare_->HeaderFrames());
    // The header's count can lie beyond the end of a damaged file: the spare knows the file to
    // its end then.
    prepared_ = to <= spare_->Reach() || !spare_->Seek(to);
    return !prepared_;
  }

  // The count reads the same view, so what one of them learns of the file's damage the other
  // need not scan for again.
  std::unique_ptr<IAudioSource> Sibling(TRegularFile& /*file*/) override {
    std::unique_ptr<TSndfileSource> decoder = Decoder(view_);
    if (!decoder) return nullptr;
    return std::make_unique<TMp3Source>(view_, std::move(decoder));
  }

  // A decoder of its own on the view; null with the reason in error.
  static std::unique_ptr<TSndfileSource> Decoder(const std::shared_ptr<TMp3View>& view,
                                                 TAudioFileError* error = nullptr) {
    auto cursor = std::make_shared<TMp3Cursor>();
    cursor->view = view;
    auto decoder = std::make_unique<TSndfileSource>(TRegularFile());
    TAudioFileError failed = decoder->OpenVirtual(TMp3View::Io(), std::move(cursor));
    if (!failed) return decoder;
    if (error) *error = std::move(failed);
    return nullptr;
  }

 private:
  std::shared_ptr<TMp3View> view_;
  std::unique_ptr<TSndfileSource> player_, spare_;
  bool spareFailed_ = false, prepared_ = false;
  std::vector<float> scratch_;
};

}  // namespace

TAudioFileError OpenMp3Source(TRegularFile file, std::unique_ptr<IAudioSource>& out) {
  // Told before libsndfile, which names the fault only in its own terms.
  if (TAudioFileError header = WavHeaderProblem(file.Fd())) return header;
  auto view = std::make_shared<TMp3View>(std::move(file));
  TAudioFileError error;
  std::unique_ptr<TSndfileSource> player = TMp3Source::Decoder(view, &error);
  // A file that libsndfile does not know either, in which no frames begin within the search's
  // reach: its frames, if any, lie beyond damage too long to look through.
  if (!player) return view->NoSoundInReach() ? TAudioFileError(EAudioFileError::NoSoundInReach) : error;
  out = std::make_unique<TMp3Source>(std::move(view), std::move(player));
  return {};
}

}  // namespace qv

/*
 * Encodes stereo float frames through libsndfile into a hidden temporary file and renames it to
 * the chosen name once it is whole. The order is Open, Write as often as needed, then Commit;
 * Abort, the destructor and a new Open discard whatever was not committed. libsndfile reaches the
 * file through the virtual I/O calls, which share one descriptor and one position and keep the
 * first failed write in errno_. That stored error outranks libsndfile's own wherever a reason is
 * reported.
 */
#include "export/io/sound_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace qv {

namespace {

// libsndfile takes plain function pointers; user is the writer that Open passed as this, so each
// of these calls lands on its object.
sf_count_t VLength(void* user) { return static_cast<TSoundFileWriter*>(user)->Length(); }
sf_count_t VSeek(sf_count_t offset, int whence, void* user) {
  return static_cast<TSoundFileWriter*>(user)->Seek(offset, whence);
}
sf_count_t VRead(void* data, sf_count_t count, void* user) {
  return static_cast<TSoundFileWriter*>(user)->Read(data, count);
}
sf_count_t VWrite(const void* data, sf_count_t count, void* user) {
  return static_cast<TSoundFileWriter*>(user)->WriteBytes(data, count);
}
sf_count_t VTell(void* user) { return static_cast<TSoundFileWriter*>(user)->Tell(); }

int SndFormat(EExportFormat format) {
  switch (format) {
    case EExportFormat::Wav16:
      return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case EExportFormat::Wav24:
      return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    case EExportFormat::WavFloat:
      return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    case EExportFormat::Flac:
      return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    case EExportFormat::Ogg:
      return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  }
  // Reached only by a value outside the enum; 0 names no format.
  return 0;
}

}  // namespace

TSoundFileWriter::~TSoundFileWriter() { Abort(); }

TExportError TSoundFileWriter::Open(const std::string& path, EExportFormat format, int rate) {
  using E = EExportError;
  // Reusing a writer first drops an uncommitted file, so its descriptor and partial file are not
  // left behind.
  Abort();
  // The length 3 is needed for the NUL to be among the refused characters; a plain C string would
  // end before it.
  if (path.empty() || path.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
    return {E::WriteNameInvalid, path};
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // Renaming would put a sound file in place of a device or a pipe, so an existing name must be a
  // regular file.
  if (fs::exists(status) && !fs::is_regular_file(status)) return {E::WriteNotRegular, path};
  const fs::path target(path);
  if (target.filename().empty()) return {E::WriteNameInvalid, path};
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  // In the target's own folder, because rename works only within one file system: "out/song.wav"
  // is first written as "out/.song.wav." plus six characters that mkostemp picks.
  std::string part = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(part.begin(), part.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return {E::WriteFailed, path, std::strerror(errno)};
  // As an ordinary new file would be: mkstemp makes it private to its owner.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  // Set before sf_open_virtual, which may already call back into Length, Seek or WriteBytes while
  // it opens.
  fd_ = fd;
  part_ = name.data();
  path_ = path;
  pos_ = 0;
  errno_ = 0;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SndFormat(format);
  SF_VIRTUAL_IO io{VLength, VSeek, VRead, VWrite, VTell};
  sf_ = sf_open_virtual(&io, SFM_WRITE, &info, this);
  if (!sf_) {
    const std::string reason = errno_ ? std::strerror(errno_) : sf_strerror(nullptr);
    Abort();
    return {E::WriteFailed, path, reason};
  }
  if (format == EExportFormat::Ogg) {
    // Must be set before the first frame is written; the scale runs from 0 to 1.
    double quality = 0.6;
    sf_command(sf_, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
  } else if (format != EExportFormat::WavFloat) {
    // Integer samples cannot hold values beyond full scale: clipping holds them at the limit where
    // they would otherwise wrap round into loud clicks. Float WAV keeps such values as they are.
    sf_command(sf_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  }
  return {};
}

// Asked only after something went wrong, so when neither the system nor libsndfile names a reason
// the answer is WriteUntold, not success.
TExportError TSoundFileWriter::Failure() const {
  if (errno_ != 0) return {EExportError::WriteFailed, path_, std::strerror(errno_)};
  const int code = sf_ ? sf_error(sf_) : SF_ERR_NO_ERROR;
  if (code == SF_ERR_NO_ERROR) return {EExportError::WriteUntold, path_};
  return {EExportError::WriteFailed, path_, sf_strerror(sf_)};
}

TExportError TSoundFileWriter::Write(const float* interleaved, std::size_t frames) {
  if (!sf_) return {EExportError::WriteClosed, path_};
  const sf_count_t n = sf_writef_float(sf_, interleaved, static_cast<sf_count_t>(frames));
  // All three are checked because an encoder buffers: it can accept every frame although a write
  // beneath it has failed.
  if (n != static_cast<sf_count_t>(frames) || errno_ != 0 || sf_error(sf_) != SF_ERR_NO_ERROR)
    return Failure();
  return {};
}

TExportError TSoundFileWriter::Commit() {
  if (!sf_) return {EExportError::WriteClosed, path_};
  // The encoders write their last pages and the header here.
  const int closed = sf_close(sf_);
  // Cleared at once, since sf_close frees the handle even when it returns an error and Abort would
  // close it again.
  sf_ = nullptr;
  std::string reason;
  if (errno_ != 0)
    reason = std::strerror(errno_);
  else if (closed != 0)
    reason = sf_error_number(closed);
  else if (::fsync(fd_) != 0)
    reason = std::strerror(errno);
  if (reason.empty()) {
    const int fd = fd_;
    // Given up before close, so that a failing close is not followed by a second one in Abort. The
    // rename comes after fsync and close, when the data is known to be on the disk.
    fd_ = -1;
    if (::close(fd) != 0) reason = std::strerror(errno);
  }
  if (reason.empty() && std::rename(part_.c_str(), path_.c_str()) != 0) reason = std::strerror(errno);
  if (!reason.empty()) {
    TExportError failed(EExportError::WriteFailed, path_, std::move(reason));
    Abort();
    return failed;
  }
  // The temporary name no longer exists; with part_ empty, a later Abort has nothing to delete.
  part_.clear();
  return {};
}

// sf_close goes first because it may still write through fd_.
void TSoundFileWriter::CloseFile() {
  if (sf_) sf_close(sf_);
  sf_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TSoundFileWriter::Abort() {
  CloseFile();
  if (!part_.empty()) ::unlink(part_.c_str());
  part_.clear();
}

sf_count_t TSoundFileWriter::Length() {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 ? static_cast<sf_count_t>(st.st_size) : -1;
}

// A whence other than SEEK_CUR or SEEK_END is taken from the start. A negative result is refused
// and leaves pos_ unmoved. The descriptor's own offset is not used, as pread and pwrite are given
// pos_.
sf_count_t TSoundFileWriter::Seek(sf_count_t offset, int whence) {
  sf_count_t to = offset;
  if (whence == SEEK_CUR) to = pos_ + offset;
  if (whence == SEEK_END) to = Length() + offset;
  if (to < 0) return -1;
  pos_ = to;
  return pos_;
}

// Loops because pread may return less than was asked for; a short result means end of file or an
// error.
sf_count_t TSoundFileWriter::Read(void* data, sf_count_t count) {
  sf_count_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd_, static_cast<char*>(data) + done, static_cast<std::size_t>(count - done),
                                static_cast<off_t>(pos_));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += got;
    pos_ += got;
  }
  return done;
}

sf_count_t TSoundFileWriter::WriteBytes(const void* data, sf_count_t count) {
  if (errno_ != 0) return 0;  // once failed, the file is not whole: nothing more goes in
  sf_count_t done = 0;
  while (done < count) {
    const ssize_t put = ::pwrite(fd_, static_cast<const char*>(data) + done,
                                 static_cast<std::size_t>(count - done), static_cast<off_t>(pos_));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that takes no bytes sets no errno, so it is recorded as a full disk; otherwise
      // errno_ would stay 0 and the failure would go unseen.
      errno_ = put < 0 ? errno : ENOSPC;
      break;
    }
    done += put;
    pos_ += put;
  }
  return done;
}

}  // namespace qv

#include "song/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace qv {
namespace {

// How far the buffer grows at a time when a file grows while it is read.
constexpr std::size_t kGrowthStep = 64 * 1024;

TReadFailure SystemFailure(int error) { return {EReadFailure::System, std::strerror(error)}; }
TReadFailure TooLargeFailure() { return {EReadFailure::TooLarge, kFileTooLargeReason}; }

}  // namespace

TRegularFile::~TRegularFile() { Close(); }

TRegularFile::TRegularFile(TRegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

TRegularFile& TRegularFile::operator=(TRegularFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

void TRegularFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

TReadFailure TRegularFile::Open(const std::filesystem::path& path) {
  Close();
  // O_NONBLOCK so that opening a FIFO with no writer returns at once instead of waiting.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return SystemFailure(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    TReadFailure failure = SystemFailure(errno);
    ::close(fd);
    return failure;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return {EReadFailure::NotRegularFile, kNotRegularFileReason};
  }
  // Regular files never block; clear the flag so reads behave as usual.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  size_ = static_cast<std::size_t>(st.st_size);
  return {};
}

TReadFailure TRegularFile::OpenAgain(const TRegularFile& other) {
  if (!other.IsOpen()) {
    Close();
    return SystemFailure(EBADF);
  }
  return Open("/proc/self/fd/" + std::to_string(other.Fd()));
}

TReadFailure ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& data) {
  data.clear();
  TRegularFile file;
  if (TReadFailure failure = file.Open(path)) return failure;
  if (file.Size() > maxBytes) return TooLargeFailure();
  // One byte more than the bound allows, so that growth past it shows as a longer read.
  data.resize(std::min(maxBytes, file.Size() + kGrowthStep) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == data.size()) {
      if (done > maxBytes) break;
      data.resize(std::min(maxBytes + 1, data.size() + kGrowthStep));
    }
    const ssize_t n = ::read(file.Fd(), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      TReadFailure failure = SystemFailure(errno);
      data.clear();
      return failure;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done > maxBytes) {
    data.clear();
    return TooLargeFailure();
  }
  data.resize(done);
  return {};
}

}  // namespace qv

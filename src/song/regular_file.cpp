#include "song/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace qv {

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

std::string TRegularFile::Open(const std::filesystem::path& path) {
  Close();
  // O_NONBLOCK so that opening a FIFO with no writer returns at once instead of waiting.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const std::string reason = std::strerror(errno);
    ::close(fd);
    return reason;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return "not a regular file";
  }
  // Regular files never block; clear the flag so reads behave as usual.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  size_ = static_cast<std::size_t>(st.st_size);
  return {};
}

std::string ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& data) {
  TRegularFile file;
  if (std::string error = file.Open(path); !error.empty()) return error;
  if (file.Size() > maxBytes) return "file too large";
  data.clear();
  data.resize(file.Size());
  std::size_t done = 0;
  char extra = 0;
  for (;;) {
    // Read one byte past the size seen at opening, to notice a file that grew since.
    char* at = done < data.size() ? data.data() + done : &extra;
    const std::size_t want = done < data.size() ? data.size() - done : 1;
    const ssize_t n = ::read(file.Fd(), at, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::strerror(errno);
    }
    if (n == 0) break;
    if (done >= data.size()) return "file too large";  // it grew past the size seen
    done += static_cast<std::size_t>(n);
  }
  data.resize(done);
  return {};
}

}  // namespace qv

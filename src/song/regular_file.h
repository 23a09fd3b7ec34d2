#pragma once
// Opens files for reading without ever waiting on them: a FIFO, device or directory at the
// path is refused, checked on the opened descriptor itself (no check-then-open race).
#include <cstddef>
#include <filesystem>
#include <string>

namespace qv {

// An open read-only descriptor of a regular file, closed with the object.
class TRegularFile {
 public:
  TRegularFile() = default;
  ~TRegularFile();
  TRegularFile(TRegularFile&& other) noexcept;
  TRegularFile& operator=(TRegularFile&& other) noexcept;
  TRegularFile(const TRegularFile&) = delete;
  TRegularFile& operator=(const TRegularFile&) = delete;

  // Empty on success, else the reason ("not a regular file", or strerror of the failing call).
  std::string Open(const std::filesystem::path& path);
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  std::size_t Size() const { return size_; }  // at the time of opening
  void Close();

 private:
  int fd_ = -1;
  std::size_t size_ = 0;
};

// Reads a whole regular file of at most maxBytes into data. Empty on success, else the reason
// (a larger file is refused before anything is read).
std::string ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& data);

}  // namespace qv

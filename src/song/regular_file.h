#pragma once
// Opens files for reading without ever waiting on them: a FIFO, device or directory at the
// path is refused, checked on the opened descriptor itself (no check-then-open race).
#include <cstddef>
#include <filesystem>
#include <string>

namespace qv {

// Reasons of our own, worded like the system's (strerror) so that messages read alike.
inline constexpr const char* kNotRegularFileReason = "Not a regular file";
inline constexpr const char* kFileTooLargeReason = "File too large";

// An open read-only descriptor of a regular file, closed with the object.
class TRegularFile {
 public:
  TRegularFile() = default;
  ~TRegularFile();
  TRegularFile(TRegularFile&& other) noexcept;
  TRegularFile& operator=(TRegularFile&& other) noexcept;
  TRegularFile(const TRegularFile&) = delete;
  TRegularFile& operator=(const TRegularFile&) = delete;

  // Empty on success, else the reason (kNotRegularFileReason, or strerror of the failing call).
  std::string Open(const std::filesystem::path& path);
  // The very file other holds (even if another file takes its name meanwhile), through a
  // descriptor of its own with its own offset. Empty on success, else the reason.
  std::string OpenAgain(const TRegularFile& other);
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  std::size_t Size() const { return size_; }  // at the time of opening
  void Close();

 private:
  int fd_ = -1;
  std::size_t size_ = 0;
};

// Reads a whole regular file of at most maxBytes into data. Empty on success, else the reason:
// a file larger than that is refused before anything is read (kFileTooLargeReason), as is one
// that grows past the bound while it is read; growth below the bound is read along.
std::string ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& data);

}  // namespace qv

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

enum class EReadFailure { None, System, NotRegularFile, TooLarge };

// Why a file could not be opened or read. Callers decide by Kind; Reason is only the words
// for the message: strerror for System, else the reason of our own above.
struct TReadFailure {
  EReadFailure Kind = EReadFailure::None;
  std::string Reason;
  explicit operator bool() const { return Kind != EReadFailure::None; }
};

// An open read-only descriptor of a regular file, closed with the object.
class TRegularFile {
 public:
  TRegularFile() = default;
  ~TRegularFile();
  TRegularFile(TRegularFile&& other) noexcept;
  TRegularFile& operator=(TRegularFile&& other) noexcept;
  TRegularFile(const TRegularFile&) = delete;
  TRegularFile& operator=(const TRegularFile&) = delete;

  // None on success, else NotRegularFile, or System with strerror of the failing call.
  TReadFailure Open(const std::filesystem::path& path);
  // The very file other holds (even if another file takes its name meanwhile), through a
  // descriptor of its own with its own offset.
  TReadFailure OpenAgain(const TRegularFile& other);
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  std::size_t Size() const { return size_; }  // at the time of opening
  void Close();

 private:
  int fd_ = -1;
  std::size_t size_ = 0;
};

// Reads a whole regular file of at most maxBytes into data, or fails as Open does: a file larger
// than that is refused before anything is read (TooLarge), as is one that grows past the bound
// while it is read; growth below the bound is read along.
TReadFailure ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& data);

}  // namespace qv

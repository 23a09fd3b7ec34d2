/*
 * Builds awkward paths on disk for reader tests and runs a reader under a time limit. A test can
 * take a kind from the fixed table, have it made at a path, then read it inside the watchdog. A
 * second thread keeps the time, because the calling thread may be stuck in a system call.
 */
#include "special_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "temp_dir.h"

namespace qvtest {

const std::vector<TSpecialFile>& SpecialFiles() {
  static const std::vector<TSpecialFile> kinds = {
      {ESpecialFile::Fifo, "FIFO"},
      {ESpecialFile::Directory, "directory"},
      {ESpecialFile::SymlinkLoop, "symlink loop"},
      {ESpecialFile::Empty, "0 bytes"},
      {ESpecialFile::Huge, "100 MB"},
      {ESpecialFile::Binary, "binary"},
  };
  return kinds;
}

void MakeSpecialFile(ESpecialFile kind, const std::filesystem::path& path) {
  switch (kind) {
    case ESpecialFile::Fifo:
      if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
      break;
    case ESpecialFile::Directory:
      std::filesystem::create_directory(path);
      break;
    case ESpecialFile::SymlinkLoop: {
      // Two links name each other, path to path.loop and back, so opening either fails with ELOOP;
      // the second link stays beside path.
      const auto other = path.string() + ".loop";
      std::filesystem::create_symlink(other, path);
      std::filesystem::create_symlink(path, other);
      break;
    }
    case ESpecialFile::Empty:
      WriteFile(path, "");
      break;
    case ESpecialFile::Huge: {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::ftruncate(fd, 100L * 1024 * 1024) != 0) throw std::runtime_error("sparse file failed");
      ::close(fd);
      break;
    }
    case ESpecialFile::Binary: {
      std::string bytes;
      // 37 is odd, so the low byte takes all 256 values before repeating, NUL and line breaks
      // included: 11, 48, 85 and so on, 16 rounds in 4096 bytes.
      for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
      WriteFile(path, bytes);
      break;
    }
  }
}

void WithWatchdog(const std::string& what, const std::function<void()>& body, std::chrono::seconds limit) {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, limit, [&] { return finished; })) {
      std::fprintf(stderr, "HANG: %s did not return within %lld s\n", what.c_str(),
                   static_cast<long long>(limit.count()));
      std::fflush(stderr);
      // _Exit skips destructors and exit handlers, which could block while body is still stuck.
      std::_Exit(1);
    }
  });
  // Held until the watchdog is joined: unwinding past a joinable std::thread would call
  // std::terminate.
  std::exception_ptr error;
  try {
    body();
  } catch (...) {
    error = std::current_exception();
  }
  {
    std::lock_guard lock(mutex);
    finished = true;
  }
  done.notify_one();
  watchdog.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace qvtest

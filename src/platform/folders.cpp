/*
 * Works out the program's folders from the environment and the executable's place, and manages a
 * temporary folder for each run. PrivateTempDir makes that folder once and holds a lock on a file
 * inside it until RemovePrivateTempDir. RemoveAbandonedTempDirs tries the same lock in other runs'
 * folders and deletes those where it is free. The folder's path and the lock's descriptor are
 * shared state under tempLock.
 */
#include "platform/folders.h"

#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

std::filesystem::path XdgDir(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // A relative value is ignored: XDG_CONFIG_HOME=conf gives $HOME/.config, or /tmp/.config without
  // HOME.
  if (value && *value == '/') return value;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / fallback;
}

constexpr std::string_view kTempPrefix = "quintavel-";
constexpr const char* kOwnerLock = "owner.lock";

std::mutex tempLock;
std::filesystem::path tempDir;
// Must stay open while the folder is in use: closing it frees the lock, and another run would then
// take the folder for abandoned.
int ownerLockFd = -1;

std::filesystem::path TempBase() {
  const char* base = std::getenv("TMPDIR");
  return base && *base ? base : "/tmp";
}

// The lock is taken before the file gets its name, so another run never finds it unlocked.
int LockOwnerFile(const std::filesystem::path& dir) {
  const std::filesystem::path pending = dir / "owner.lock.new";
  const int fd = open(pending.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // The lock belongs to the open file, not to its name, so it survives the rename.
  if (flock(fd, LOCK_EX) != 0 || rename(pending.c_str(), (dir / kOwnerLock).c_str()) != 0) {
    close(fd);
    return -1;
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  [[maybe_unused]] const ssize_t n = write(fd, pid.data(), pid.size());
  return fd;
}

// A folder of this user whose lock nobody holds any more: its run has ended without cleaning up.
bool Abandoned(const std::filesystem::path& dir) {
  struct stat st {};
  // lstat does not follow links, so a link to a folder is refused.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  const int fd = open((dir / kOwnerLock).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;  // no lock file: not ours to judge
  // LOCK_NB makes a held lock fail at once instead of waiting for that run to end.
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

}  // namespace

std::filesystem::path PropertiesDir() { return XdgDir("XDG_CONFIG_HOME", ".config") / "MWRegistration"; }
std::filesystem::path PropertiesFile() { return PropertiesDir() / "Quintavel4Properties"; }
std::filesystem::path PublicDir() { return XdgDir("XDG_DATA_HOME", ".local/share") / "Quintavel"; }

std::filesystem::path ProgramDir(const std::filesystem::path& executable) {
  const std::filesystem::path exeDir = executable.parent_path();
  std::error_code ec;
  // Running from the build tree: data is copied beside the executable.
  if (std::filesystem::exists(exeDir / "BasicBeats", ec) || std::filesystem::exists(exeDir / "bitmaps", ec))
    return exeDir;
  // For /usr/bin/quintavel this is /usr/share/quintavel.
  const std::filesystem::path installed = exeDir.parent_path() / "share" / "quintavel";
  if (std::filesystem::is_directory(installed, ec)) return installed;
  return exeDir;
}

std::filesystem::path PrivateTempDir() {
  std::lock_guard<std::mutex> guard(tempLock);
  if (!tempDir.empty()) return tempDir;
  // mkdtemp writes the final name over the six X, so the string must be writable.
  std::string pattern = (TempBase() / (std::string(kTempPrefix) + "XXXXXX")).string();
  if (mkdtemp(pattern.data())) {  // mkdtemp makes it 0700
    tempDir = pattern;
    ownerLockFd = LockOwnerFile(tempDir);
  } else {
    tempDir = std::filesystem::temp_directory_path();
  }
  return tempDir;
}

void RemovePrivateTempDir() {
  std::lock_guard<std::mutex> guard(tempLock);
  if (tempDir.empty()) return;
  std::error_code ec;
  // The prefix test spares the system's temporary folder, which PrivateTempDir falls back to when
  // mkdtemp fails.
  if (tempDir.filename().string().rfind(kTempPrefix, 0) == 0) std::filesystem::remove_all(tempDir, ec);
  tempDir.clear();
  // Released after the removal, so no other run starts deleting the same folder meanwhile.
  if (ownerLockFd >= 0) close(ownerLockFd);
  ownerLockFd = -1;
}

int RemoveAbandonedTempDirs() {
  std::filesystem::path own;
  {
    std::lock_guard<std::mutex> guard(tempLock);
    // Copied so that the slow scan runs without holding tempLock.
    own = tempDir;
  }
  int removed = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(TempBase(), ec); !ec && it != std::filesystem::end(it);
       it.increment(ec)) {
    const std::filesystem::path dir = it->path();
    if (dir.filename().string().rfind(kTempPrefix, 0) != 0 || dir == own || !Abandoned(dir)) continue;
    std::error_code rec;
    std::filesystem::remove_all(dir, rec);
    // A folder that could be removed only in part is not counted.
    if (!rec) ++removed;
  }
  return removed;
}

std::filesystem::path ExecutablePath(const char* argv0) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self;
  return std::filesystem::absolute(argv0 ? argv0 : "quintavel", ec);
}

std::vector<std::filesystem::path> ProgramLibDirs() {
  const std::filesystem::path self = ExecutablePath(nullptr).parent_path();
  return {self, self.parent_path() / "lib" / "quintavel"};
}

void CreatePublicFolders() {
  std::error_code ec;
  std::filesystem::create_directories(PublicDir(), ec);
  std::filesystem::create_directories(PropertiesDir(), ec);
}

}  // namespace qv

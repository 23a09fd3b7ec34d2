#include "platform/folders.h"

#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

std::filesystem::path XdgDir(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value && *value == '/') return value;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / fallback;
}

std::mutex tempLock;
std::filesystem::path tempDir;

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
  const std::filesystem::path installed = exeDir.parent_path() / "share" / "quintavel";
  if (std::filesystem::is_directory(installed, ec)) return installed;
  return exeDir;
}

std::filesystem::path PrivateTempDir() {
  std::lock_guard<std::mutex> guard(tempLock);
  if (!tempDir.empty()) return tempDir;
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/quintavel-XXXXXX";
  if (mkdtemp(pattern.data())) {  // mkdtemp makes it 0700
    tempDir = pattern;
  } else {
    tempDir = std::filesystem::temp_directory_path();
  }
  return tempDir;
}

void RemovePrivateTempDir() {
  std::lock_guard<std::mutex> guard(tempLock);
  if (tempDir.empty()) return;
  std::error_code ec;
  if (tempDir.filename().string().rfind("quintavel-", 0) == 0) std::filesystem::remove_all(tempDir, ec);
  tempDir.clear();
}

std::filesystem::path ExecutablePath(const char* argv0) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self;
  return std::filesystem::absolute(argv0 ? argv0 : "quintavel", ec);
}

void CreatePublicFolders() {
  std::error_code ec;
  std::filesystem::create_directories(PublicDir(), ec);
  std::filesystem::create_directories(PropertiesDir(), ec);
}

}  // namespace qv

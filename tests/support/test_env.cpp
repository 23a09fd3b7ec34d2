// Every test process gets its own config, data and temp folders, so that no test
// touches the user's files and two test binaries running at once never meet. It finds the
// build's modules wherever its binary lies.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct IsolatedEnvironment {
  IsolatedEnvironment() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qvenv-XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    const std::filesystem::path root(pattern);
    for (const char* sub : {"config", "data", "tmp"}) std::filesystem::create_directories(root / sub);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    root_ = root;
    setenv("QUINTAVEL_MODULE_DIR", QV_MODULE_DIR, 0);
  }
  ~IsolatedEnvironment() {
    std::error_code ec;
    if (!root_.empty() && !std::getenv("QUINTAVEL_KEEP_TEST_FILES")) std::filesystem::remove_all(root_, ec);
  }
  std::filesystem::path root_;
};

const IsolatedEnvironment isolated;

}  // namespace

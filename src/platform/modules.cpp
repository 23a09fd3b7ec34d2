/*
 * Looks through a list of folders for a module, loads it and returns the address of one symbol.
 * The first folder that holds the file decides: if loading or the symbol lookup fails there, the
 * search ends with the reason in error. On success error is left as it was.
 */
#include "platform/modules.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/folders.h"

namespace qv {

void* ModuleEntry(const char* fileName, const char* symbol, std::string& error) {
  std::vector<std::filesystem::path> dirs;
  if (const char* env = std::getenv("QUINTAVEL_MODULE_DIR"); env && *env) {
    dirs.emplace_back(env);
  } else {
    for (const std::filesystem::path& dir : ProgramLibDirs()) {
      dirs.push_back(dir);
      dirs.push_back(dir / "modules");  // installed: apart from the helper, outside ldconfig's reach
    }
  }
  for (const auto& dir : dirs) {
    const std::filesystem::path path = dir / fileName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    // Local: the dependency's symbols stay out of the program's own lookups.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      // dlerror forgets its message once read, so it is called once and the result kept.
      const char* why = dlerror();
      error = why ? why : path.string() + " could not be loaded";
      return nullptr;
    }
    void* entry = dlsym(module, symbol);
    if (!entry) error = path.string() + " has no " + symbol;
    return entry;
  }
  error = std::string(fileName) + " was not found";
  return nullptr;
}

}  // namespace qv

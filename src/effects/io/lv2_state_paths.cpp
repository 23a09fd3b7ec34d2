/*
 * Lets a plug-in keep file names in its state relative to one folder, so that the state still
 * holds after the folder has moved. The plug-in calls through C callbacks that carry this object
 * as their handle, so it must stay in place while they are in use. Paths inside the folder are
 * shortened on saving and joined to it again on loading; those outside stay absolute.
 */
#include "effects/io/lv2_state_paths.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace qv {
namespace {

namespace fs = std::filesystem;

// A copy the plug-in frees through state:freePath.
char* Handed(const std::string& path) { return strdup(path.c_str()); }

fs::path Real(const fs::path& p) {
  std::error_code ec;
  // Resolves links in the part of the path that exists, so a file not yet written works too; on an
  // error the path is only tidied as text.
  const fs::path real = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : real;
}

}  // namespace

TLv2StatePaths::TLv2StatePaths(std::string folder) : folder_(std::move(folder)) {
  make_ = {this, [](LV2_State_Make_Path_Handle h, const char* path) {
             return Handed(static_cast<TLv2StatePaths*>(h)->Make(path ? path : ""));
           }};
  map_ = {this,
          [](LV2_State_Map_Path_Handle h, const char* absolute) {
            return Handed(static_cast<TLv2StatePaths*>(h)->Abstract(absolute ? absolute : ""));
          },
          [](LV2_State_Map_Path_Handle h, const char* abstract) {
            return Handed(static_cast<TLv2StatePaths*>(h)->Absolute(abstract ? abstract : ""));
          }};
  free_ = {this, [](LV2_State_Free_Path_Handle, char* path) { std::free(path); }};
  makeF_ = {LV2_STATE__makePath, &make_};
  mapF_ = {LV2_STATE__mapPath, &map_};
  freeF_ = {LV2_STATE__freePath, &free_};
}

std::vector<const LV2_Feature*> TLv2StatePaths::Features() const {
  if (folder_.empty()) return {};
  return {&makeF_, &mapF_, &freeF_};
}

std::string TLv2StatePaths::Abstract(const std::string& absolute) const {
  if (absolute.empty() || !fs::path(absolute).is_absolute()) return absolute;
  const fs::path path = Real(absolute), folder = Real(folder_);
  const fs::path inside = path.lexically_relative(folder);
  // With the folder /p/s, /p/s/a/b.wav becomes a/b.wav, while /p/x.wav would be ../x.wav and is
  // returned unchanged.
  if (inside.empty() || *inside.begin() == "..") return absolute;
  return inside.string();
}

std::string TLv2StatePaths::Absolute(const std::string& abstract) const {
  if (abstract.empty() || fs::path(abstract).is_absolute()) return abstract;
  return (fs::path(folder_) / abstract).lexically_normal().string();
}

std::string TLv2StatePaths::Make(const std::string& name) const {
  // The root is dropped first, since joining an absolute path would replace the folder: /a/b.wav
  // lands in a/b.wav below it.
  fs::path path = (fs::path(folder_) / fs::path(name).relative_path()).lexically_normal();
  // A name that climbs out of the folder stays in it, by its last part.
  if (const fs::path inside = path.lexically_relative(folder_); inside.empty() || *inside.begin() == "..")
    path = fs::path(folder_) / fs::path(name).filename();
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  return path.string();
}

}  // namespace qv

#pragma once
// The state's path features (state:makePath, mapPath, freePath) over one folder of the
// program's: files a plug-in makes for its state go in there, and a path inside it is kept by
// its name relative to the folder (an abstract path), so a state stays whole when the folder
// moves; a path elsewhere is kept as it is.
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <string>
#include <vector>

namespace qv {

// Threads: helper's main (a save or restore)
class TLv2StatePaths {
 public:
  explicit TLv2StatePaths(std::string folder);
  TLv2StatePaths(const TLv2StatePaths&) = delete;
  TLv2StatePaths& operator=(const TLv2StatePaths&) = delete;
  // The three features, to append to the others; none without a folder.
  std::vector<const LV2_Feature*> Features() const;

  std::string Abstract(const std::string& absolute) const;
  std::string Absolute(const std::string& abstract) const;
  std::string Make(const std::string& name) const;  // its folders made

 private:
  std::string folder_;
  LV2_State_Make_Path make_;
  LV2_State_Map_Path map_;
  LV2_State_Free_Path free_;
  LV2_Feature makeF_, mapF_, freeF_;
};

}  // namespace qv

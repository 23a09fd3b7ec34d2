#pragma once
// Puts the shipped demo project into the public folder, where the start-up question opens it.
#include <filesystem>

namespace qv {

// Threads: GUI
// Copies programDir/QuintavelDemo/QuintavelDemo13.qvy to publicDir/QuintavelDemo/ unless it is
// there already (a demo the user changed is kept). True when the public demo exists afterwards.
bool InstallDemoProject(const std::filesystem::path& programDir, const std::filesystem::path& publicDir);

}  // namespace qv

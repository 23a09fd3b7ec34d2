#pragma once
// How the program names itself to the desktop: its name and version, the desktop entry the
// window belongs to (the Wayland app id), and the window's icon.
#include <filesystem>

namespace qv {

inline constexpr const char* kDesktopEntryId = "org.quintavel.Quintavel";
inline constexpr const char* kIconName = "quintavel";

// After the QApplication is made. programDir is the program's data folder (ProgramDir).
void SetDesktopIdentity(const std::filesystem::path& programDir);

}  // namespace qv

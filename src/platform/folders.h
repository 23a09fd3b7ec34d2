#pragma once
// Where the program keeps its files on this system.
#include <filesystem>
#include <string>
#include <vector>

namespace qv {

// Threads: any
// The properties folder ("MWRegistration" under $XDG_CONFIG_HOME, default ~/.config).
std::filesystem::path PropertiesDir();
std::filesystem::path PropertiesFile();  // PropertiesDir() / "Quintavel4Properties"

// The public data folder ("Quintavel" under $XDG_DATA_HOME, default ~/.local/share):
// the demo project lives below it.
std::filesystem::path PublicDir();

// The program folder: bitmaps, beat presets, help file. The installed data folder
// <prefix>/share/quintavel when it exists, else the folder of the executable.
std::filesystem::path ProgramDir(const std::filesystem::path& executable);

// A private folder (mode 0700) of this process under $TMPDIR, made on first use and
// removed by RemovePrivateTempDir: two running copies never share undo snapshots. The folder
// holds a lock file that this process keeps locked while it runs.
std::filesystem::path PrivateTempDir();
void RemovePrivateTempDir();

// Removes the private folders of runs that ended without removing them (their lock is free);
// a running copy's folder is never touched. Returns how many were removed.
int RemoveAbandonedTempDirs();

// The path of the running executable (argv[0] resolved through /proc/self/exe).
std::filesystem::path ExecutablePath(const char* argv0);

// Where the program's own helper and modules are: beside the executable (the build tree), then
// <prefix>/lib/quintavel (installed; the modules in its modules/).
std::vector<std::filesystem::path> ProgramLibDirs();

// Makes the public folders where missing; failures are ignored.
void CreatePublicFolders();

}  // namespace qv

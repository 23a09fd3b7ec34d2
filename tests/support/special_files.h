#pragma once
// Files a reader must refuse or take without hanging, made fresh in a folder, and a watchdog
// that fails the test process when a reader waits on one of them.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qvtest {

enum class ESpecialFile { Fifo, Directory, SymlinkLoop, Empty, Huge, Binary };

struct TSpecialFile {
  ESpecialFile Kind;
  const char* Name;  // for messages
};

// Every kind, in a fixed order.
const std::vector<TSpecialFile>& SpecialFiles();

// Makes the kind at path (the huge one is a sparse file of 100 MB).
void MakeSpecialFile(ESpecialFile kind, const std::filesystem::path& path);

// Runs body; when it has not returned within the limit, prints what and ends the process
// with a failure, as a hung open() or read() cannot be interrupted.
void WithWatchdog(const std::string& what, const std::function<void()>& body,
                  std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace qvtest

#include "song/regular_file.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

using namespace qv;

namespace {

// /proc files show a size of 0 when opened and then have text to read: the same as a file that
// grew after it was opened.
TEST(RegularFile, ContentBeyondTheSizeSeenAtOpeningIsReadUpToTheBound) {
  const char* grown = "/proc/self/status";
  std::string data;
  ASSERT_EQ(ReadRegularFile(grown, 1024 * 1024, data), "");
  EXPECT_NE(data.find("Name:"), std::string::npos);
  const std::size_t size = data.size();
  EXPECT_EQ(ReadRegularFile(grown, 16, data), kFileTooLargeReason);
  EXPECT_TRUE(data.empty());
  // The bound itself is allowed.
  qvtest::TempDir dir;
  qvtest::WriteFile(dir / "f", std::string(size, 'x'));
  EXPECT_EQ(ReadRegularFile(dir / "f", size, data), "");
  EXPECT_EQ(data.size(), size);
  EXPECT_EQ(ReadRegularFile(dir / "f", size - 1, data), kFileTooLargeReason);
}

}  // namespace

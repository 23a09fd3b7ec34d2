// The quick-start guide that F1 opens is built with the program and reads as a PDF.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "temp_dir.h"

TEST(QuickStartGuide, IsAPdfOfTwoToFourPages) {
  const std::filesystem::path pdf = QV_QUICKSTART_PDF;
  ASSERT_TRUE(std::filesystem::is_regular_file(pdf)) << pdf;
  EXPECT_EQ(qvtest::ReadFile(pdf).substr(0, 5), "%PDF-");
  // pdfinfo (poppler-utils) reads it as a reader would.
  FILE* info = popen(("pdfinfo '" + pdf.string() + "' 2>&1").c_str(), "r");
  ASSERT_NE(info, nullptr);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, info)) out += buf;
  ASSERT_EQ(pclose(info), 0) << out;
  int pages = 0;
  const auto at = out.find("Pages:");
  ASSERT_NE(at, std::string::npos) << out;
  pages = std::stoi(out.substr(at + 6));
  EXPECT_GE(pages, 2);
  EXPECT_LE(pages, 4);
  EXPECT_NE(out.find("Quintavel quick start"), std::string::npos) << out;
}

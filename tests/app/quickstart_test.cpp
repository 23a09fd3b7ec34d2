// The quick-start guide that F1 opens is built with the program and reads as a PDF.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "temp_dir.h"

TEST(QuickStartGuide, IsAPdfOfAFewPages) {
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
  EXPECT_LE(pages, 8);
  EXPECT_NE(out.find("Quintavel quick start"), std::string::npos) << out;
}

// The guide covers the audio side as well as the song.
TEST(QuickStartGuide, CoversTheAudioSide) {
  const std::filesystem::path pdf = QV_QUICKSTART_PDF;
  FILE* text = popen(("pdftotext -layout '" + pdf.string() + "' - 2>&1").c_str(), "r");
  ASSERT_NE(text, nullptr);
  std::string out;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, text)) out += buf;
  ASSERT_EQ(pclose(text), 0) << out;
  // The layout sets ligatures: ff, fi and fl come back as one character each.
  for (auto [ligature, letters] : {std::pair{"\xEF\xAC\x80", "ff"}, {"\xEF\xAC\x81", "fi"}, {"\xEF\xAC\x82", "fl"}})
    for (std::size_t at; (at = out.find(ligature)) != std::string::npos;) out.replace(at, 3, letters);
  for (const char* heading : {"The audio file", "Mixer and equaliser", "An effect plug-in", "Recording a take",
                              "Lyrics and karaoke", "The Properties dialog", "/usr/lib/vst3"})
    EXPECT_NE(out.find(heading), std::string::npos) << heading;
}

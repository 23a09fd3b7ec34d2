// The quick-start guide that F1 opens is built with the program and reads as a PDF.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace {

// What a poppler tool prints about the guide; nullopt when it fails.
std::optional<std::string> ToolOutput(const std::string& tool, const std::string& after = "") {
  FILE* pipe = popen((tool + " '" + std::string(QV_QUICKSTART_PDF) + "' " + after + " 2>&1").c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, pipe)) out += buf;
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

}  // namespace

TEST(QuickStartGuide, IsAPdfOfAFewPages) {
  const std::filesystem::path pdf = QV_QUICKSTART_PDF;
  ASSERT_TRUE(std::filesystem::is_regular_file(pdf)) << pdf;
  EXPECT_EQ(qvtest::ReadFile(pdf).substr(0, 5), "%PDF-");
  // pdfinfo (poppler-utils) reads it as a reader would.
  const std::optional<std::string> info = ToolOutput("pdfinfo");
  ASSERT_TRUE(info) << "pdfinfo could not read the guide";
  const std::string& out = *info;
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
  std::optional<std::string> text = ToolOutput("pdftotext -layout", "-");
  ASSERT_TRUE(text) << "pdftotext could not read the guide";
  std::string& out = *text;
  // The layout sets ligatures: ff, fi and fl come back as one character each.
  for (auto [ligature, letters] : {std::pair{"\xEF\xAC\x80", "ff"}, {"\xEF\xAC\x81", "fi"}, {"\xEF\xAC\x82", "fl"}})
    for (std::size_t at; (at = out.find(ligature)) != std::string::npos;) out.replace(at, 3, letters);
  for (const char* heading : {"The audio file", "Mixer and equaliser", "An effect plug-in", "Recording a take",
                              "Lyrics and karaoke", "Exporting the song", "The Properties dialog", "/usr/lib/vst3"})
    EXPECT_NE(out.find(heading), std::string::npos) << heading;
}

// Its pictures are the window's own, taken at build time: the whole window at a laptop's size,
// the MIDI, transport and audio panels, the Properties dialog and the export dialog.
TEST(QuickStartGuide, ShowsPicturesOfTheWindow) {
  const std::optional<std::string> list = ToolOutput("pdfimages -list");
  ASSERT_TRUE(list) << "pdfimages could not read the guide";
  std::vector<std::pair<int, int>> sizes;
  std::istringstream lines(*list);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream row(line);
    int page = 0, num = 0, width = 0, height = 0;
    std::string type;
    if (row >> page >> num >> type >> width >> height && type == "image") sizes.emplace_back(width, height);
  }
  ASSERT_EQ(sizes.size(), 6u) << *list;
  EXPECT_EQ(sizes[0], std::make_pair(1366, 768));  // the window maximised on a 1366x768 screen
  for (std::size_t i = 1; i < 4; ++i) EXPECT_GT(sizes[i].first, 1000) << "panel " << i;
}

#include "soundfile/piece_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using qv::TPieceMap;

namespace {

// A file of units of four bytes, each starting with 'U'; anything else is garbage.
std::int64_t UnitAt(const std::string& file, std::int64_t at) {
  return at + 4 <= static_cast<std::int64_t>(file.size()) && file[static_cast<std::size_t>(at)] == 'U' ? 4 : 0;
}

std::int64_t Resync(const std::string& file, std::int64_t from) {
  return TPieceMap::Resync(from, static_cast<std::int64_t>(file.size()),
                           [&](std::int64_t at, bool) { return UnitAt(file, at); });
}

// The sound is found again where three units follow one another, or fewer that end the file;
// a unit that would run past the end, or lone unit starts in garbage, are not taken.
TEST(PieceMap, TheSoundIsFoundAgainWhereThreeUnitsFollowOneAnother) {
  struct Case {
    const char* file;
    std::int64_t from, found;
  } cases[] = {
      {"UaaaUbbbUccc", 0, 0},                 // clean
      {"xxxxUaaaUbbbUccc", 0, 4},             // garbage first
      {"xUxxUaxUbbbUcccUddd", 0, 7},          // lone unit starts in the garbage
      {"UaaaUbbbxxxxUcccUdddUeee", 0, 12},    // two good units, then garbage: not yet the sound
      {"UaaaUbbbxxxxUcccUdddUeee", 13, 16},   // two that end the file
      {"UaaaUbbbxxxxUcccUdddUeee", 21, -1},   // past the last unit
      {"xxxxUaaaUbbb", 0, 4},                 // the file ends after two
      {"xxxxUaaaUb", 0, -1},                  // the second runs past the end
      {"xxxxxxxx", 0, -1},                    // none at all
      {"", 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Resync(c.file, c.from), c.found) << c.file << " from " << c.from;
}

// The search looks so far at most: beyond it, the file may go on with sound that is not looked
// for, which is told apart from a file with none to its end.
TEST(PieceMap, TheSearchGivesUpAtItsBound) {
  const std::string file = "xxxxxxxxUaaaUbbbUccc";
  auto resync = [&](std::int64_t from, std::int64_t bound) {
    return TPieceMap::Resync(
        from, static_cast<std::int64_t>(file.size()), [&](std::int64_t at, bool) { return UnitAt(file, at); },
        bound);
  };
  EXPECT_EQ(resync(0, 8), TPieceMap::kGaveUp);
  EXPECT_EQ(resync(0, 9), 8);
  EXPECT_EQ(resync(2, 6), TPieceMap::kGaveUp);
  EXPECT_EQ(resync(17, 100), TPieceMap::kNoSound);  // the end comes first
  EXPECT_EQ(resync(17, 3), TPieceMap::kNoSound);    // the bound reaches the end: none to find
}

// The view reads its pieces in order as one stretch; adjacent pieces join; a file that ends
// sooner than it did under the view stops the read there.
TEST(PieceMap, TheViewReadsItsPiecesInOrder) {
  const std::string file = "0123456789abcdefghij";
  TPieceMap map;
  map.Keep(0, 4);    // 0123
  map.Keep(4, 2);    // 45: joins the first
  map.Keep(10, 3);   // abc
  map.Keep(15, 0);   // nothing
  map.Keep(16, 4);   // ghij
  ASSERT_EQ(map.Pieces().size(), 3u);
  EXPECT_EQ(map.Kept(), 13);
  std::int64_t fileSize = static_cast<std::int64_t>(file.size());
  auto read = [&](std::int64_t at, unsigned char* out, long n) -> long {
    if (at >= fileSize) return 0;
    const long len = static_cast<long>(std::min<std::int64_t>(n, fileSize - at));
    std::memcpy(out, file.data() + at, static_cast<std::size_t>(len));
    return len;
  };
  struct Case {
    std::int64_t at;
    long n;
    const char* got;
  } cases[] = {
      {0, 13, "012345abcghij"}, {3, 5, "345ab"}, {8, 100, "cghij"}, {12, 1, "j"}, {13, 4, ""}, {-1, 4, ""},
  };
  for (const Case& c : cases) {
    unsigned char out[32] = {};
    const long got = map.Read(c.at, out, c.n, read);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(std::max(got, 0L))), c.got)
        << c.at << "+" << c.n;
  }
  // The file was cut inside "abc": the read ends there, never going on with the next piece.
  fileSize = 12;
  unsigned char out[32] = {};
  EXPECT_EQ(map.Read(0, out, 13, read), 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), 8), "012345ab");
  // A read error before anything was read is an error; after some bytes, those bytes.
  auto failing = [&](std::int64_t at, unsigned char* o, long n) -> long { return at >= 10 ? -1 : read(at, o, n); };
  EXPECT_EQ(map.Read(6, out, 4, failing), -1);
  EXPECT_EQ(map.Read(4, out, 4, failing), 2);
  EXPECT_FALSE(map.Damaged());
  map.SetDamaged();
  EXPECT_TRUE(map.Damaged());
}

}  // namespace

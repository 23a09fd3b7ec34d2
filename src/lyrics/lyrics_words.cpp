/*
 * Turns song text into the list of words that a timing run steps through, and measures text in
 * code points. Lines pass through CleanSongText, which leaves one blank behind each word, and then
 * through BuildWordList, which cuts at those blanks; without the cleaning, a last word with no
 * blank behind it would be lost. DivisionAccepted later compares an edited list with the accepted
 * one. Nothing here keeps state between calls.
 */
#include "lyrics/lyrics_words.h"

#include <algorithm>

namespace qv {
namespace {

// Digits and a set of punctuation marks, plus U+00A3 and U+00A4. The double quote 0x22 and the
// apostrophe 0x27 are left out, so a lone one stays in the text.
bool IsStrip(char32_t c) {
  return c == 0x21 || (c >= 0x23 && c <= 0x26) || (c >= 0x28 && c <= 0x40) || (c >= 0x5B && c <= 0x5D) ||
         c == 0x5F || c == 0x7B || c == 0x7D || c == 0xA3 || c == 0xA4;
}

bool EmptyOrBlank(const std::u32string& s) { return s.empty() || s == U" "; }

}  // namespace

std::u32string ToU32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(s[i + k]);
      if ((n & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (n & 0x3F);
    }
    // Only the lead byte is given up and decoding resumes at the next one: E2 82 at the end of the
    // text gives two U+FFFD.
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(c);
    i += 1 + static_cast<std::size_t>(extra);
  }
  return out;
}

std::string ToU8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) AppendUtf8(out, c);
  return out;
}

int TextLength(std::string_view utf8) { return static_cast<int>(ToU32(utf8).size()); }

std::u32string JoinedText(const TLines& lines) {
  std::u32string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += U"\r\n";
    out += ToU32(lines[i]);
  }
  return out;
}

std::u32string ForDisplay(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
      out.push_back(U'\n');
      ++i;
    } else if (text[i] != U'\r' && text[i] != U'\n') {
      out.push_back(text[i]);
    }
  }
  return out;
}

TLines CleanSongText(TLines in) {
  std::vector<std::u32string> lines;
  for (const std::string& l : in) lines.push_back(ToU32(l));
  std::erase_if(lines, EmptyOrBlank);
  for (auto& l : lines) {
    l.push_back(U' ');
    std::u32string single;
    for (char32_t c : l)
      if (!(c == U' ' && !single.empty() && single.back() == U' ')) single.push_back(c);
    l = single;
    // At most one leading mark goes, and the blank it uncovers goes at the end of the pass: "-
    // love" becomes "love ", while "12 x" becomes "2 x ".
    if (!l.empty() && (l[0] == U' ' || IsStrip(l[0]))) l.erase(0, 1);
    if (l.empty()) continue;
    // After a cut i stays, since the blank left behind may open the next match: "a - - b " shrinks
    // to "a - b " and then to "a b ".
    for (std::size_t i = 0; i + 2 < l.size();) {
      if (l[i] == U' ' && IsStrip(l[i + 1]) && l[i + 2] == U' ')
        l.erase(i, 2);
      else
        ++i;
    }
    if (!l.empty() && l[0] == U' ') l.erase(0, 1);
  }
  // A line holding a lone mark, such as "-", becomes empty only in the pass above.
  std::erase_if(lines, EmptyOrBlank);
  TLines out;
  for (const auto& l : lines) out.push_back(ToU8(l));
  return out;
}

void GetWords(const std::string& s, const std::string& sepChar, int wordNum, TLines& list) {
  std::size_t from = 0;
  for (int n = 0; n < wordNum && !sepChar.empty(); ++n) {
    const std::size_t at = s.find(sepChar, from);
    if (at == std::string::npos) break;
    list.push_back(s.substr(from, at + sepChar.size() - from));
    from = at + sepChar.size();
  }
}

TLines BuildWordList(TLines& cleaned) {
  if (cleaned.size() >= 2)
    for (std::size_t i = 1; i < cleaned.size(); ++i) cleaned[i] = "/" + cleaned[i];
  TLines words;
  // TextLength is merely an upper bound on the number of pieces: GetWords stops at the last blank
  // and adds no text behind it.
  for (const std::string& line : cleaned) GetWords(line, " ", TextLength(line), words);
  for (std::string& line : cleaned) {
    if (!line.empty() && line.front() == '/') line.erase(0, 1);
    if (!line.empty() && line.back() == ' ') line.pop_back();
  }
  return words;
}

int ListTextLength(const TLines& list) {
  int n = 0;
  for (const std::string& entry : list) n += TextLength(entry) + 2;
  return n;
}

TLines RowEntries(const TLines& text) {
  TLines rows;
  for (const std::string& line : text) rows.push_back(line + "  ");
  return rows;
}

bool IsEmptyEntry(const std::string& entry) { return entry.empty() || entry == " "; }

bool DivisionAccepted(const TLines& accepted, const TLines& edited) {
  if (std::any_of(edited.begin(), edited.end(), IsEmptyEntry)) return false;
  std::string a, e;
  for (const auto& l : accepted) a += l;
  for (const auto& l : edited) e += l;
  // Entries are compared run together, so "ba", "na", "na " matches "banana ".
  return a == e;
}

}  // namespace qv

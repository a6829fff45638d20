#include "startlets/text/case_fold.hpp"

#include "startlets/text/utf8.hpp"

namespace startlets {
namespace {

// In these blocks a lower-case letter directly follows its upper-case one:
// U+0100/U+0101, U+0102/U+0103, ...; `oddUpper` marks the runs where the
// upper-case letter sits on the odd code point instead.
struct PairRun {
  char32_t first;
  char32_t last;
  bool oddUpper;
};
constexpr PairRun kPairRuns[] = {
    {0x0100, 0x012F, false}, {0x0132, 0x0137, false}, {0x0139, 0x0148, true},
    {0x014A, 0x0177, false}, {0x0179, 0x017E, true},  {0x01CD, 0x01DC, true},
    {0x01DE, 0x01EF, false}, {0x01F8, 0x021F, false}, {0x0222, 0x0233, false},
    {0x03D8, 0x03EF, false}, {0x0460, 0x0481, false}, {0x048A, 0x04BF, false},
    {0x04C1, 0x04CE, true},  {0x04D0, 0x052F, false}, {0x1E00, 0x1E95, false},
    {0x1EA0, 0x1EFF, false},
};

// Ranges whose lower-case letters sit at a fixed distance above the
// upper-case ones: lower - distance = upper.
struct ShiftRun {
  char32_t firstLower;
  char32_t lastLower;
  char32_t distance;
};
constexpr ShiftRun kShiftRuns[] = {
    {0x0061, 0x007A, 0x20},    // a-z
    {0x00E0, 0x00FE, 0x20},    // à-þ (÷ excluded below)
    {0x03B1, 0x03CB, 0x20},    // α-ϋ (ς handled below)
    {0x0430, 0x044F, 0x20},    // а-я
    {0x0450, 0x045F, 0x50},    // ѐ-џ
    {0x0561, 0x0586, 0x30},    // Armenian
    {0x2D00, 0x2D25, 0x1C60},  // Georgian Nuskhuri to Asomtavruli
    {0xFF41, 0xFF5A, 0x20},    // full-width a-z
};

}  // namespace

char32_t simpleUpper(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
  if (c == 0x00F7) return c;       // division sign
  if (c == 0x00FF) return 0x0178;  // ÿ
  if (c == 0x00B5) return 0x039C;  // micro sign
  if (c == 0x0131) return 'I';     // dotless i
  if (c == 0x017F) return 'S';     // long s
  if (c == 0x03C2) return 0x03A3;  // final sigma
  if (c == 0x03AC) return 0x0386;
  if (c >= 0x03AD && c <= 0x03AF) return c - 0x25;
  if (c == 0x03CC) return 0x038C;
  if (c == 0x03CD || c == 0x03CE) return c - 0x3F;
  for (const ShiftRun& run : kShiftRuns) {
    if (c >= run.firstLower && c <= run.lastLower) return c - run.distance;
  }
  for (const PairRun& run : kPairRuns) {
    if (c < run.first || c > run.last) continue;
    const bool isOdd = (c & 1) != 0;
    // The lower-case member of the pair is the one that is not the upper.
    if (isOdd != run.oddUpper) return c - 1;
    return c;
  }
  return c;
}

std::u32string upperCodePoints(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const Utf8Char character = readUtf8Char(utf8, pos);
    if (character.length == 0) {
      out.push_back(0xDC00 + static_cast<unsigned char>(utf8[pos]));
      ++pos;
      continue;
    }
    out.push_back(simpleUpper(character.codePoint));
    pos += character.length;
  }
  return out;
}

}  // namespace startlets

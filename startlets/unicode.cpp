/*
 * Converts between UTF-8 and UTF-16 with its own decoder and encoder, both private to this unit.
 * Each direction is a single pass that takes one character at a time, and malformed input never
 * stops it. The directions are not symmetric: an unpaired surrogate is written as three bytes, but
 * decoding those bytes yields three U+FFFD.
 */
#include "startlets/unicode.hpp"

#include <cstdint>

namespace startlets {
namespace {

// Picks the shortest form by range and checks nothing else, so surrogates get three bytes and the
// caller must stay within U+10FFFF.
void appendUtf8(std::string& out, std::uint32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

// The code point of a well-formed sequence at `pos` and its length, or a
// length of 0 when the bytes there form none.
std::pair<std::uint32_t, std::size_t> decodeUtf8(std::string_view text, std::size_t pos) {
  // Does no bounds check: pos must be inside text, and later bytes are read only after the length
  // test below.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1};
  std::size_t length;
  std::uint32_t codePoint;
  std::uint32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    // The minimum is the smallest code point that needs this many bytes; anything lower that
    // decodes from the sequence is an overlong form.
    length = 2, codePoint = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codePoint = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    return {0, 0};
  }
  // A sequence cut off by the end of the text is rejected before its missing bytes are read.
  if (pos + length > text.size()) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return {0, 0};
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // E0 80 80 decodes to 0, below 0x800, and F4 90 80 80 to 0x110000; the lead byte alone rules out
  // neither.
  if (codePoint < minimum || codePoint > 0x10FFFF) return {0, 0};
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return {0, 0};
  return {codePoint, length};
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto [codePoint, length] = decodeUtf8(text, pos);
    if (length == 0) {
      out.push_back(u'\uFFFD');
      // A length of 0 must still advance the position, or the loop would never end.
      ++pos;
      continue;
    }
    pos += length;
    if (codePoint >= 0x10000) {
      // The subtraction leaves at most 0xFFFFF, so each half holds ten bits: U+10FFFF becomes DBFF
      // DFFF.
      codePoint -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(codePoint));
    }
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Reverses the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
      // Steps over the second half, which would otherwise be written again as an unpaired
      // surrogate.
      ++i;
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace startlets

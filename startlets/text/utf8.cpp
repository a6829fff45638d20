/*
 * Converts text between UTF-8 and UTF-16 and shortens UTF-16 without splitting a pair. Decoding
 * relies on readUtf8Char to reject malformed bytes, and encoding goes through appendUtf8. Both
 * UTF-16 to UTF-8 functions share one loop and differ only in how it treats an unpaired surrogate.
 */
#include "startlets/text/utf8.hpp"

#include <cstdint>

namespace startlets {
void appendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    // The lead byte takes the bits above the low six: U+00E9 becomes C3 A9.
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

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input, since no sequence yields more units than it has bytes.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto [codePoint, length] = readUtf8Char(text, pos);
    if (length == 0) {
      out.push_back(u'\uFFFD');
      // Skips one byte only, so that a character right after a broken sequence survives: E2 82 41
      // gives two U+FFFD and then "A".
      ++pos;
      continue;
    }
    pos += length;
    if (codePoint >= 0x10000) {
      // The 20 bits left are split in half: U+1F600 leaves 0xF600, giving D83D and DE00.
      codePoint -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(codePoint));
    }
  }
  return out;
}

namespace {

std::string fromUtf16(std::u16string_view text, bool replaceUnpaired) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
      ++i;
    } else if (replaceUnpaired && unit >= 0xD800 && unit <= 0xDFFF) {
      appendUtf8(out, 0xFFFD);
    } else {
      // With replaceUnpaired false, a lone surrogate arrives here too and is written as three
      // bytes.
      appendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace

std::string utf16ToUtf8(std::u16string_view text) { return fromUtf16(text, false); }

std::string utf16ToUtf8Replacing(std::u16string_view text) { return fromUtf16(text, true); }

std::u16string_view cutUtf16(std::u16string_view text, std::size_t maxUnits) {
  // Past this return text is longer than maxUnits, which keeps the read of text[length] below in
  // range.
  if (text.size() <= maxUnits) return text;
  std::size_t length = maxUnits;
  // The last unit kept opens a pair whose second half falls outside.
  const char16_t last = length > 0 ? text[length - 1] : 0;
  if (last >= 0xD800 && last <= 0xDBFF && (text[length] >= 0xDC00 && text[length] <= 0xDFFF)) {
    --length;
  }
  // The result is a view into the caller's characters and is valid only as long as they are.
  return text.substr(0, length);
}

}  // namespace startlets

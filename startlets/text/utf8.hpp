// Conversions between the UTF-8 texts the program works with and the UTF-16
// the Windows interfaces take.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace startlets {

// One character read from UTF-8 text. `length` is the number of bytes it
// took (1 to 4); it is 0 when the bytes at the position start no well-formed
// sequence (bad lead byte, missing or wrong continuation, overlong form,
// encoded surrogate, or a value above U+10FFFF).
struct Utf8Char {
  char32_t codePoint = 0;
  std::size_t length = 0;
};

// Reads the character starting at `text[pos]`; `pos` must be inside `text`.
inline Utf8Char readUtf8Char(std::string_view text, std::size_t pos) {
  const auto byteAt = [&](std::size_t i) -> unsigned char {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
  };
  const unsigned char lead = byteAt(pos);
  if (lead < 0x80) return {lead, 1};

  // Allowed range of the second byte; later bytes are plain continuations.
  // The narrowed ranges rule out overlong forms, encoded surrogates and
  // values above U+10FFFF.
  unsigned char secondMin = 0x80, secondMax = 0xBF;
  std::size_t length = 0;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) secondMin = 0xA0;
    if (lead == 0xED) secondMax = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) secondMin = 0x90;
    if (lead == 0xF4) secondMax = 0x8F;
  } else {
    return {};
  }
  const unsigned char second = byteAt(pos + 1);
  if (second < secondMin || second > secondMax) return {};
  value = (value << 6) | (second & 0x3F);
  for (std::size_t i = 2; i < length; ++i) {
    const unsigned char next = byteAt(pos + i);
    if ((next & 0xC0) != 0x80) return {};
    value = (value << 6) | (next & 0x3F);
  }
  return {value, length};
}

// Whether `text[pos]` starts the three-byte form of a surrogate code point
// (ED A0..BF 80..BF), which utf16ToUtf8 writes for an unpaired one.
inline bool encodedSurrogateAt(std::string_view text, std::size_t pos) {
  const auto byteAt = [&](std::size_t i) -> unsigned char {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
  };
  return byteAt(pos) == 0xED && byteAt(pos + 1) >= 0xA0 && byteAt(pos + 1) <= 0xBF &&
         (byteAt(pos + 2) & 0xC0) == 0x80;
}

// Whether `text` holds the three-byte form of a surrogate code point.
inline bool holdsEncodedSurrogate(std::string_view text) {
  for (std::size_t pos = text.find('\xED'); pos != std::string_view::npos;
       pos = text.find('\xED', pos + 1)) {
    if (encodedSurrogateAt(text, pos)) return true;
  }
  return false;
}

// Appends the UTF-8 form of `codePoint` (up to U+10FFFF); a surrogate code
// point gets the generalised three-byte form.
void appendUtf8(std::string& out, char32_t codePoint);

// UTF-8 to UTF-16. Every byte that is not part of a well-formed sequence
// becomes one U+FFFD, so a console shows broken text as replacement marks.
std::u16string utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8. Surrogate pairs combine; an unpaired surrogate is kept as
// its own three-byte sequence, so that distinct names stay distinct.
std::string utf16ToUtf8(std::u16string_view text);

// UTF-16 to well-formed UTF-8, for text that is only matched and shown
// (window titles and class names): as utf16ToUtf8, but an unpaired surrogate
// becomes one U+FFFD, as a lone surrogate escape in the configuration does.
// A filter's "?" then takes it as one character, and the log can print it.
std::string utf16ToUtf8Replacing(std::u16string_view text);

// `text` cut to at most `maxUnits` UTF-16 code units for a fixed-size field
// of the system's, never between the two halves of a surrogate pair: a pair
// that would not fit whole is left out.
std::u16string_view cutUtf16(std::u16string_view text, std::size_t maxUnits);

}  // namespace startlets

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
Utf8Char readUtf8Char(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of `codePoint` (up to U+10FFFF); a surrogate code
// point gets the generalised three-byte form.
void appendUtf8(std::string& out, char32_t codePoint);

// UTF-8 to UTF-16. Every byte that is not part of a well-formed sequence
// becomes one U+FFFD, so a console shows broken text as replacement marks.
std::u16string utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8. Surrogate pairs combine; an unpaired surrogate is kept as
// its own three-byte sequence, so that distinct names stay distinct.
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace startlets

// Text handling for the configuration decoder: reading one UTF-8 character,
// turning the body of a JSON string literal into well-formed UTF-8, and
// naming a character in a syntax error message.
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

// Appends the UTF-8 form of `codePoint`, which must be a Unicode scalar value.
void appendUtf8(std::string& out, char32_t codePoint);

// Appends the text of a string literal whose body (the bytes between the
// quotes) has already been checked for valid escapes and the absence of raw
// control characters. Escapes are resolved; a surrogate-pair escape becomes
// one character and any other surrogate escape becomes U+FFFD; every byte
// that is not part of a well-formed UTF-8 sequence becomes U+FFFD.
void appendStringLiteralText(std::string& out, std::string_view body);

// The character at `text[pos]` in single quotes as a syntax error names it:
// printable ASCII as is, \' \\ \n \r \t, other control bytes as \xNN, a
// well-formed multi-byte character as \uXXXX or \UXXXXXXXX, and a byte that
// starts no well-formed sequence as \xNN. Hex digits are lower case.
std::string quoteCharForMessage(std::string_view text, std::size_t pos);

}  // namespace startlets

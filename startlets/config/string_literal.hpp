// Text handling for the configuration decoder: reading one UTF-8 character,
// turning the body of a JSON string literal into well-formed UTF-8, and
// naming a character in a syntax error message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "startlets/text/utf8.hpp"

namespace startlets {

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

// Letter case without regard to locale, as the system compares names: every
// letter that has a simple one-to-one upper-case form is mapped to it.
#pragma once

#include <string>
#include <string_view>

namespace startlets {

// The simple upper-case form of `c`, or `c` itself. Covers the scripts
// with case that names and window titles use in practice: ASCII, Latin-1,
// Latin Extended-A and the paired part of Extended-B, Greek, Cyrillic,
// Armenian, Georgian, Latin Extended Additional and the full-width Latin
// letters. Characters whose upper case is longer (ß) stay as they are.
char32_t simpleUpper(char32_t c);

// The text decoded as UTF-8 with every character upper-cased by
// simpleUpper; bytes that start no well-formed sequence stay themselves (as
// a code point 0xDC00 + byte, so they only ever equal the same byte).
std::u32string upperCodePoints(std::string_view utf8);

}  // namespace startlets

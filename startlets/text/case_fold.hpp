// Letter case without regard to locale, as the system compares names: every
// character that has a simple one-to-one upper-case form is mapped to it.
#pragma once

#include <string>
#include <string_view>

namespace startlets {

// The simple upper-case form of `c` (the Unicode character data's simple
// upper-case mapping), or `c` itself. Covers the whole Unicode range, from
// ASCII to the Deseret and Adlam letters, titlecase letters such as ǅ too
// (case_table.inc, made by tools/case-table). Characters whose upper case is
// longer (ß) stay as they are.
char32_t simpleUpper(char32_t c);

// The text decoded as UTF-8 with every character upper-cased by
// simpleUpper; bytes that start no well-formed sequence stay themselves (as
// a code point 0xDC00 + byte, so they only ever equal the same byte).
std::u32string upperCodePoints(std::string_view utf8);

// Whether two UTF-8 texts are equal after simpleUpper.
bool equalIgnoringCase(std::string_view a, std::string_view b);

}  // namespace startlets

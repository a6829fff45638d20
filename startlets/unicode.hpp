// Conversions between the UTF-8 texts the program works with and the UTF-16
// the Windows interfaces take.
#pragma once

#include <string>
#include <string_view>

namespace startlets {

// UTF-8 to UTF-16. Every byte that is not part of a well-formed sequence
// becomes one U+FFFD, so a console shows broken text as replacement marks.
std::u16string utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8. Surrogate pairs combine; an unpaired surrogate is kept as
// its own three-byte sequence, so that distinct names stay distinct.
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace startlets

// Text forms of values as they appear in log messages: decimal numbers,
// lists in square brackets, records with or without field names, and the
// delay in seconds with two decimals.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

namespace startlets {

// Concatenates texts, characters and integers (in decimal) into one string.
class TextBuilder {
 public:
  TextBuilder& operator<<(std::string_view text) {
    out_.append(text);
    return *this;
  }
  TextBuilder& operator<<(char c) {
    out_.push_back(c);
    return *this;
  }
  TextBuilder& operator<<(const char* text) { return *this << std::string_view(text); }
  TextBuilder& operator<<(const std::string& text) { return *this << std::string_view(text); }
  // Any integer but bool and char prints in decimal.
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) TextBuilder& operator<<(T n) {
    if constexpr (std::is_signed_v<T>) {
      return appendSigned(static_cast<std::int64_t>(n));
    } else {
      return appendUnsigned(static_cast<std::uint64_t>(n));
    }
  }

  std::string str() && { return std::move(out_); }
  const std::string& str() const& { return out_; }

 private:
  TextBuilder& appendSigned(std::int64_t n);
  TextBuilder& appendUnsigned(std::uint64_t n);

  std::string out_;
};

template <class... Parts>
std::string concat(const Parts&... parts) {
  TextBuilder b;
  (b << ... << parts);
  return std::move(b).str();
}

const char* boolText(bool value);

// "[a b c]": items separated by single spaces; "[]" when empty.
std::string listText(const std::vector<std::string>& items);

// Window handles in decimal, e.g. "[133246 66874]".
std::string handleListText(const std::vector<std::uintptr_t>& handles);

// "{Left:100 Top:50 Right:900 Bottom:650}".
std::string rectFieldsText(std::int32_t left, std::int32_t top, std::int32_t right,
                           std::int32_t bottom);

// "0x7ffd4c2a10" for a reference printed inside a record.
std::string addressText(const void* address);

// Appends `value` in lower-case hexadecimal, with leading zeros up to
// `minDigits` digits (e.g. 0x1f with 4 gives "001f").
void appendHex(std::string& out, std::uint64_t value, int minDigits);

// The delay of `milliseconds` in seconds with two decimals, e.g. 1500 ->
// "1.50". The value is whole seconds plus the remaining nanoseconds / 1e9 in
// double precision, then correctly rounded (ties to even) from that exact
// double; the full int64 range is accepted without overflow. Independent of
// printf and of the locale.
std::string delaySecondsText(std::int64_t milliseconds);

}  // namespace startlets

namespace startlets {

// `text` with every control character (U+0000 to U+001F and U+007F) written
// as "\u00XX", for messages that show values of the configuration: a NUL
// would end the line early for some readers, a line break would fake a line
// and an escape sequence would reach the terminal.
std::string visibleControls(std::string_view text);

}  // namespace startlets

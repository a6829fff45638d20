/*
 * Turns integers, lists, addresses, delays and raw text into strings for messages. Numbers pass
 * through std::to_chars into a stack buffer and are then appended, so no locale takes part.
 * TextBuilder gathers the pieces for handle lists and rectangles, while appendHex extends a string
 * its caller owns and serves both addresses and escaped control characters.
 */
#include "startlets/text/format.hpp"

#include <charconv>
#include <system_error>

namespace startlets {

TextBuilder& TextBuilder::appendSigned(std::int64_t n) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room and its error code needs no check.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
  out_.append(buffer, result.ptr);
  return *this;
}

TextBuilder& TextBuilder::appendUnsigned(std::uint64_t n) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
  out_.append(buffer, result.ptr);
  return *this;
}

const char* boolText(bool value) { return value ? "true" : "false"; }

std::string listText(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out.append(items[i]);
  }
  out.push_back(']');
  return out;
}

std::string handleListText(const std::vector<std::uintptr_t>& handles) {
  TextBuilder b;
  b << '[';
  for (std::size_t i = 0; i < handles.size(); ++i) {
    if (i > 0) b << ' ';
    b << static_cast<std::uint64_t>(handles[i]);
  }
  b << ']';
  return std::move(b).str();
}

std::string rectFieldsText(std::int32_t left, std::int32_t top, std::int32_t right,
                           std::int32_t bottom) {
  return concat("{Left:", left, " Top:", top, " Right:", right, " Bottom:", bottom, "}");
}

std::string addressText(const void* address) {
  std::string text = "0x";
  appendHex(text, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address)), 1);
  return text;
}

void appendHex(std::string& out, std::uint64_t value, int minDigits) {
  // A 64-bit value has at most 16 hexadecimal digits, and to_chars writes no terminating zero.
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
  const auto digits = static_cast<int>(result.ptr - buffer);
  // The comparison must come before the cast: a negative difference would turn into an enormous
  // count of zeros.
  if (digits < minDigits) out.append(static_cast<std::size_t>(minDigits - digits), '0');
  out.append(buffer, result.ptr);
}

std::string delaySecondsText(std::int64_t milliseconds) {
  // Whole seconds and the remainder, both exact in int64 for every input.
  const std::int64_t wholeSeconds = milliseconds / 1000;
  // The remainder keeps the sign of the input, so -1500 gives -1 and -500000000, which add up to
  // -1.5.
  const std::int64_t remainderNanos = (milliseconds % 1000) * 1000000;
  const double seconds =
      static_cast<double>(wholeSeconds) + static_cast<double>(remainderNanos) / 1e9;
  // to_chars with a precision rounds the exact binary value correctly.
  char buffer[400];
  // Rounding sees the double, not the decimal: 1005 becomes a value just below 1.005 and prints as
  // "1.00".
  auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 2);
  return std::string(buffer, result.ptr);
}

}  // namespace startlets

namespace startlets {

std::string visibleControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would compare as below 0x20; as unsigned they pass
    // through and UTF-8 sequences stay whole.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      out += "\\u00";
      appendHex(out, byte, 2);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace startlets

#include "startlets/config/string_literal.hpp"

#include "startlets/config/json_scanner.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

constexpr char32_t kReplacementChar = 0xFFFD;

// The code unit of a \uXXXX escape starting at `body[pos]` (the backslash),
// or -1 when there is no complete \u escape there.
long readUnicodeEscape(std::string_view body, std::size_t pos) {
  if (pos + 6 > body.size() || body[pos] != '\\' || body[pos + 1] != 'u') return -1;
  long value = 0;
  for (std::size_t i = pos + 2; i < pos + 6; ++i) {
    const int digit = json::hexDigitValue(body[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Offset of the first backslash or non-ASCII byte at or after `pos`; the
// body's size when there is none.
std::size_t findEscapeOrNonAscii(std::string_view body, std::size_t pos) {
  while (pos < body.size() && body[pos] != '\\' && static_cast<unsigned char>(body[pos]) < 0x80) {
    ++pos;
  }
  return pos;
}

bool isHighSurrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Appends the text of the escape starting at `body[pos]` (a backslash) and
// returns the position after it. A cut-off escape, which checked text never
// holds, becomes U+FFFD so that the result stays well-formed.
std::size_t appendEscape(std::string& out, std::string_view body, std::size_t pos) {
  if (pos + 1 >= body.size()) {
    appendUtf8(out, kReplacementChar);
    return pos + 1;
  }
  const int meaning = json::escapeMeaning(body[pos + 1]);
  if (meaning == json::kNoEscape) {
    appendUtf8(out, kReplacementChar);
    return pos + 2;
  }
  if (meaning != json::kUnicodeEscape) {
    out.push_back(static_cast<char>(meaning));
    return pos + 2;
  }
  const long unit = readUnicodeEscape(body, pos);
  if (unit < 0) {
    appendUtf8(out, kReplacementChar);
    return pos + 2;
  }
  if (!isHighSurrogate(unit) && !isLowSurrogate(unit)) {
    appendUtf8(out, static_cast<char32_t>(unit));
    return pos + 6;
  }
  // A high surrogate pairs only with a low-surrogate escape right after it.
  // Anything else leaves a lone surrogate, which becomes one U+FFFD; the
  // following escape, if any, is then read on its own.
  if (isHighSurrogate(unit)) {
    const long next = readUnicodeEscape(body, pos + 6);
    if (isLowSurrogate(next)) {
      appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                          (static_cast<char32_t>(next) - 0xDC00));
      return pos + 12;
    }
  }
  appendUtf8(out, kReplacementChar);
  return pos + 6;
}

}  // namespace

void appendStringLiteralText(std::string& out, std::string_view body) {
  // Runs of bytes that need no change are copied in one piece; only escapes
  // and broken UTF-8 are handled one at a time.
  std::size_t runStart = 0;
  std::size_t pos = 0;
  for (;;) {
    pos = findEscapeOrNonAscii(body, pos);
    if (pos == body.size()) break;
    if (body[pos] != '\\') {
      const Utf8Char character = readUtf8Char(body, pos);
      if (character.length != 0) {
        pos += character.length;
        continue;
      }
    }
    out.append(body, runStart, pos - runStart);
    if (body[pos] == '\\') {
      pos = appendEscape(out, body, pos);
    } else {
      appendUtf8(out, kReplacementChar);
      ++pos;
    }
    runStart = pos;
  }
  out.append(body, runStart, pos - runStart);
}

std::string quoteCharForMessage(std::string_view text, std::size_t pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  std::string quoted = "'";
  if (byte < 0x80) {
    switch (byte) {
      case '\'':
        quoted += "\\'";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          quoted += "\\x";
          appendHex(quoted, byte, 2);
        } else {
          quoted.push_back(static_cast<char>(byte));
        }
    }
  } else if (const Utf8Char character = readUtf8Char(text, pos); character.length == 0) {
    quoted += "\\x";
    appendHex(quoted, byte, 2);
  } else if (character.codePoint <= 0xFFFF) {
    quoted += "\\u";
    appendHex(quoted, character.codePoint, 4);
  } else {
    quoted += "\\U";
    appendHex(quoted, character.codePoint, 8);
  }
  quoted += "'";
  return quoted;
}

}  // namespace startlets

#include "startlets/config/json_scanner.hpp"

#include <algorithm>

namespace startlets::json {
namespace {

// Offset of the first byte at or after `pos` that ends a run of plain string
// content (a quote, a backslash or a control character below 0x20); the
// text's size when there is none.
std::size_t findStringStop(std::string_view text, std::size_t pos) {
  while (pos < text.size() && text[pos] != '"' && text[pos] != '\\' &&
         static_cast<unsigned char>(text[pos]) >= 0x20) {
    ++pos;
  }
  return pos;
}

// Offset of the first quote or backslash at or after `pos`; the text's size
// when there is none. In validated text that is all a string scan needs.
std::size_t findQuoteOrBackslash(std::string_view text, std::size_t pos) {
  while (pos < text.size() && text[pos] != '"' && text[pos] != '\\') ++pos;
  return pos;
}

}  // namespace

void Lexer::scanValueToken() {
  switch (token_.kind) {
    case TokenKind::kNumber:
      token_.fault = scanNumber();
      break;
    case TokenKind::kTrue:
    case TokenKind::kFalse:
    case TokenKind::kNull:
      token_.fault = scanLiteral(literalWord(token_.kind));
      break;
    default:
      token_.end = pos_ + 1;
      return;  // not consumed: nothing may follow it
  }
  token_.end = pos_;
}

void Lexer::skipContainerRest() {
  const std::size_t size = text_.size();
  std::size_t depth = 1;
  while (pos_ < size) {
    switch (text_[pos_]) {
      case '"':
        scanString();
        continue;
      case '[':
      case '{':
        ++depth;
        break;
      case ']':
      case '}':
        if (--depth == 0) {
          ++pos_;
          return;
        }
        break;
      default:
        break;
    }
    ++pos_;
  }
}

// With pos_ at the opening quote: moves past the closing quote.
TokenFault Lexer::scanString() {
  const std::size_t size = text_.size();
  std::size_t pos = pos_ + 1;
  if (validated_) {
    // Every backslash starts an escape of two or more bytes, none of them a
    // quote; the first quote that no backslash takes ends the string.
    for (pos = findQuoteOrBackslash(text_, pos); pos < size && text_[pos] == '\\';
         pos = findQuoteOrBackslash(text_, std::min(pos + 2, size))) {
    }
    pos_ = std::min(pos + 1, size);
    return TokenFault::kNone;
  }
  TokenFault fault = TokenFault::kNone;
  for (;;) {
    pos = findStringStop(text_, pos);
    if (pos == size) {
      fault = TokenFault::kEarlyEnd;
      break;
    }
    const char c = text_[pos];
    if (c == '"') {
      ++pos;
      break;
    }
    if (c != '\\') {
      fault = TokenFault::kControlInString;
      break;
    }
    if (++pos == size) {
      fault = TokenFault::kEarlyEnd;
      break;
    }
    const int meaning = escapeMeaning(text_[pos]);
    if (meaning == kNoEscape) {
      fault = TokenFault::kBadEscape;
      break;
    }
    ++pos;
    if (meaning == kUnicodeEscape) {
      fault = scanHexDigits(pos);
      if (fault != TokenFault::kNone) break;
    }
  }
  pos_ = pos;
  return fault;
}

// The four digits of a \u escape at `pos`; `pos` moves past them, or stops
// at the offending byte.
TokenFault Lexer::scanHexDigits(std::size_t& pos) const {
  for (const std::size_t last = pos + 4; pos < last; ++pos) {
    if (pos == text_.size()) return TokenFault::kEarlyEnd;
    if (hexDigitValue(text_[pos]) < 0) return TokenFault::kBadUnicodeEscape;
  }
  return TokenFault::kNone;
}

TokenFault Lexer::scanLiteral(std::string_view word) {
  for (std::size_t i = 1; i < word.size(); ++i) {
    ++pos_;
    if (atEnd()) return TokenFault::kEarlyEnd;
    if (text_[pos_] != word[i]) return TokenFault::kBadLiteral;
  }
  ++pos_;
  return TokenFault::kNone;
}

TokenFault Lexer::scanNumber() {
  if (text_[pos_] == '-') {
    ++pos_;
    if (atEnd()) return TokenFault::kEarlyEnd;
    if (!isDigit(text_[pos_])) return TokenFault::kBadNumber;
  }
  // A leading zero stands alone: "01" is the number 0 followed by a stray 1.
  if (text_[pos_] == '0') {
    ++pos_;
  } else {
    skipDigits();
  }
  if (!atEnd() && text_[pos_] == '.') {
    ++pos_;
    if (atEnd()) return TokenFault::kEarlyEnd;
    if (!isDigit(text_[pos_])) return TokenFault::kBadFraction;
    skipDigits();
  }
  if (!atEnd() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (!atEnd() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (atEnd()) return TokenFault::kEarlyEnd;
    if (!isDigit(text_[pos_])) return TokenFault::kBadExponent;
    skipDigits();
  }
  return TokenFault::kNone;
}

void Lexer::skipDigits() {
  while (!atEnd() && isDigit(text_[pos_])) ++pos_;
}

}  // namespace startlets::json

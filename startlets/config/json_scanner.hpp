// The JSON token grammar, in one place for both passes of configuration
// decoding: the validator reads tokens from untrusted text and adds the
// grammar around them, the decoder reads the same tokens from text that the
// validator accepted. Everything here is inline: the scanning loops are the
// decoder's hot path.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace startlets::json {

// Space, tab, line feed and carriage return: the only whitespace JSON allows.
constexpr bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Value of one hexadecimal digit of either case, or -1.
constexpr int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What the escape letter after a backslash stands for: the byte of a
// one-letter escape, kUnicodeEscape for the "u" of \uXXXX, or kNoEscape for a
// letter that starts no escape.
inline constexpr int kUnicodeEscape = 256;
inline constexpr int kNoEscape = -1;
constexpr int escapeMeaning(char letter) {
  switch (letter) {
    case '"':
    case '\\':
    case '/':
      return letter;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'u':
      return kUnicodeEscape;
    default:
      return kNoEscape;
  }
}

// Byte-parallel tests on eight bytes at a time (little-endian loads). Each
// returns a mask with the high bit of every matching byte set; bytes above
// the lowest match may be flagged falsely (a borrow carries upwards from a
// matching byte only), so only the lowest flag of a mask, or of the union of
// several, is meaningful.
namespace swar {

inline constexpr std::uint64_t kOnes = 0x0101010101010101;
inline constexpr std::uint64_t kHighs = 0x8080808080808080;
inline constexpr bool kUsable = std::endian::native == std::endian::little;

inline std::uint64_t load(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

constexpr std::uint64_t bytesEqual(std::uint64_t word, unsigned char c) {
  const std::uint64_t diff = word ^ (kOnes * c);
  return (diff - kOnes) & ~diff & kHighs;
}

// `limit` must be at most 0x80.
constexpr std::uint64_t bytesBelow(std::uint64_t word, unsigned char limit) {
  return (word - kOnes * limit) & ~word & kHighs;
}

constexpr std::uint64_t bytesFromHex80(std::uint64_t word) { return word & kHighs; }

inline std::size_t lowestFlagged(std::uint64_t mask) {
  return static_cast<std::size_t>(std::countr_zero(mask) / 8);
}

}  // namespace swar

// Offset of the first byte at or after `pos` that ends a run of plain string
// content: a quote, a backslash or a control character (below 0x20); the
// text's size when there is none.
inline std::size_t findStringStop(std::string_view text, std::size_t pos) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  if constexpr (swar::kUsable) {
    for (; size - pos >= 8; pos += 8) {
      const std::uint64_t word = swar::load(data + pos);
      const std::uint64_t stops =
          swar::bytesEqual(word, '"') | swar::bytesEqual(word, '\\') | swar::bytesBelow(word, 0x20);
      if (stops != 0) return pos + swar::lowestFlagged(stops);
    }
  }
  for (; pos < size; ++pos) {
    const auto byte = static_cast<unsigned char>(data[pos]);
    if (byte == '"' || byte == '\\' || byte < 0x20) return pos;
  }
  return size;
}

// Offset of the first backslash or non-ASCII byte at or after `pos` in a
// string body; the body's size when there is none. Everything before it is
// copied as it is when the body is decoded.
inline std::size_t findEscapeOrNonAscii(std::string_view body, std::size_t pos) {
  const char* const data = body.data();
  const std::size_t size = body.size();
  if constexpr (swar::kUsable) {
    for (; size - pos >= 8; pos += 8) {
      const std::uint64_t word = swar::load(data + pos);
      const std::uint64_t stops = swar::bytesEqual(word, '\\') | swar::bytesFromHex80(word);
      if (stops != 0) return pos + swar::lowestFlagged(stops);
    }
  }
  for (; pos < size; ++pos) {
    const auto byte = static_cast<unsigned char>(data[pos]);
    if (byte == '\\' || byte >= 0x80) return pos;
  }
  return size;
}

// Token kinds, told apart by the token's first byte.
enum class TokenKind : std::uint8_t {
  kBeginObject,  // {
  kEndObject,    // }
  kBeginArray,   // [
  kEndArray,     // ]
  kColon,        // :
  kComma,        // ,
  kString,       // "..."
  kNumber,       // - or a digit
  kTrue,         // t
  kFalse,        // f
  kNull,         // n
  kInvalid,      // a byte that starts no token
  kEnd,          // the end of the text
};

// Why a token that began well is malformed; each names the place where the
// token went wrong (Token::end).
enum class TokenFault : std::uint8_t {
  kNone,
  kEarlyEnd,          // the text ends inside the token
  kControlInString,   // a raw byte below 0x20 inside a string
  kBadEscape,         // a backslash before a letter that starts no escape
  kBadUnicodeEscape,  // \u without four hex digits
  kBadNumber,         // "-" without a digit after it
  kBadFraction,       // "." without a digit after it
  kBadExponent,       // "e" without a digit after it (and its sign)
  kBadLiteral,        // true, false or null misspelt
};

// One token: bytes [start, end) of the text. A string token includes its
// quotes. When `fault` is set, `end` is the offset of the offending byte (the
// text's size for kEarlyEnd), and the token is unusable.
struct Token {
  TokenKind kind = TokenKind::kEnd;
  TokenFault fault = TokenFault::kNone;
  std::size_t start = 0;
  std::size_t end = 0;
};

// The literal word that a kTrue, kFalse or kNull token must spell.
constexpr std::string_view literalWord(TokenKind kind) {
  return kind == TokenKind::kTrue ? "true" : kind == TokenKind::kFalse ? "false" : "null";
}

// Reads the tokens of a text one after another, skipping whitespace between
// them. It knows the spelling of each token, not the grammar around them:
// "] ]" is two good tokens. A malformed token stops where it went wrong.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  std::string_view text() const { return text_; }

  // The next token; kEnd (at the text's size) once the text is used up.
  Token next() {
    while (pos_ < text_.size() && isWhitespace(text_[pos_])) ++pos_;
    Token token;
    token.start = pos_;
    if (pos_ == text_.size()) {
      token.end = pos_;
      return token;
    }
    switch (text_[pos_]) {
      case '{':
        return punctuation(token, TokenKind::kBeginObject);
      case '}':
        return punctuation(token, TokenKind::kEndObject);
      case '[':
        return punctuation(token, TokenKind::kBeginArray);
      case ']':
        return punctuation(token, TokenKind::kEndArray);
      case ':':
        return punctuation(token, TokenKind::kColon);
      case ',':
        return punctuation(token, TokenKind::kComma);
      case '"':
        token.kind = TokenKind::kString;
        token.fault = scanString();
        break;
      case 't':
        token.kind = TokenKind::kTrue;
        token.fault = scanLiteral("true");
        break;
      case 'f':
        token.kind = TokenKind::kFalse;
        token.fault = scanLiteral("false");
        break;
      case 'n':
        token.kind = TokenKind::kNull;
        token.fault = scanLiteral("null");
        break;
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        token.kind = TokenKind::kNumber;
        token.fault = scanNumber();
        break;
      default:
        token.kind = TokenKind::kInvalid;
        token.end = pos_ + 1;
        return token;  // not consumed: nothing may follow it
    }
    token.end = pos_;
    return token;
  }

  // The bytes between a string token's quotes, escapes as written.
  std::string_view stringBody(const Token& token) const {
    return text_.substr(token.start + 1, token.end - token.start - 2);
  }

  std::string_view span(const Token& token) const {
    return text_.substr(token.start, token.end - token.start);
  }

 private:
  Token punctuation(Token& token, TokenKind kind) {
    token.kind = kind;
    token.end = ++pos_;
    return token;
  }

  bool atEnd() const { return pos_ >= text_.size(); }

  // With pos_ at the opening quote: moves past the closing quote. Works on a
  // local copy of the position so that it can stay in a register.
  TokenFault scanString() {
    const std::size_t size = text_.size();
    std::size_t pos = pos_ + 1;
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
  TokenFault scanHexDigits(std::size_t& pos) const {
    for (const std::size_t last = pos + 4; pos < last; ++pos) {
      if (pos == text_.size()) return TokenFault::kEarlyEnd;
      if (hexDigitValue(text_[pos]) < 0) return TokenFault::kBadUnicodeEscape;
    }
    return TokenFault::kNone;
  }

  TokenFault scanLiteral(std::string_view word) {
    for (std::size_t i = 1; i < word.size(); ++i) {
      ++pos_;
      if (atEnd()) return TokenFault::kEarlyEnd;
      if (text_[pos_] != word[i]) return TokenFault::kBadLiteral;
    }
    ++pos_;
    return TokenFault::kNone;
  }

  TokenFault scanNumber() {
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

  void skipDigits() {
    while (!atEnd() && isDigit(text_[pos_])) ++pos_;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace startlets::json

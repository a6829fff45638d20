// The JSON token grammar, in one place for both passes of configuration
// decoding: the validator reads tokens from untrusted text and adds the
// grammar around them, the decoder reads the same tokens from text that the
// validator accepted. Whitespace and punctuation are read here, strings,
// numbers and literals in json_scanner.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

// Token kinds, told apart by the token's first byte. The punctuation comes
// first: Lexer::next tests for it with one comparison.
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

// Whether a lexer may rely on its text having been validated already: then
// a string is skipped by its quotes and backslashes alone, without checking
// its escapes and bytes again.
enum class TextState : std::uint8_t { kUnchecked, kValidated };

// Reads the tokens of a text one after another, skipping whitespace between
// them (whitespace and punctuation inline, the other tokens in
// json_scanner.cpp). It knows the spelling of each token, not the grammar
// around them: "] ]" is two good tokens. A malformed token stops where it
// went wrong.
class Lexer {
 public:
  explicit Lexer(std::string_view text, TextState state = TextState::kUnchecked)
      : text_(text), validated_(state == TextState::kValidated) {}

  std::string_view text() const { return text_; }

  // Reads the next token and returns its kind; kEnd (at the text's size)
  // once the text is used up. The token itself is token(), until the next
  // call. Whitespace and punctuation are read here, strings in scanString,
  // the rest in scanValueToken.
  TokenKind next() {
    const std::size_t size = text_.size();
    std::size_t pos = pos_;
    while (pos < size && isWhitespace(text_[pos])) ++pos;
    token_.start = pos;
    token_.fault = TokenFault::kNone;
    if (pos == size) {
      token_.kind = TokenKind::kEnd;
      token_.end = pos_ = pos;
      return TokenKind::kEnd;
    }
    const TokenKind kind = kFirstByteKinds[static_cast<unsigned char>(text_[pos])];
    token_.kind = kind;
    if (kind <= TokenKind::kComma) {
      token_.end = pos_ = pos + 1;
      return kind;
    }
    pos_ = pos;
    if (kind == TokenKind::kString) {
      token_.fault = scanString();
      token_.end = pos_;
      return kind;
    }
    scanValueToken();
    return kind;
  }

  // The token that the last next() read; the reference shows each later
  // token in turn, so read what you need from it before the next call.
  const Token& token() const { return token_; }

  // With the opening bracket of an array or object just read: moves past its
  // closing bracket, whatever the depth, by counting brackets outside
  // strings. For text that has been validated only.
  void skipContainerRest();

  // The bytes between a string token's quotes, escapes as written.
  std::string_view stringBody(const Token& token) const {
    return text_.substr(token.start + 1, token.end - token.start - 2);
  }

  std::string_view span(const Token& token) const {
    return text_.substr(token.start, token.end - token.start);
  }

 private:
  // The kind of token that each byte starts.
  static constexpr auto kFirstByteKinds = [] {
    std::array<TokenKind, 256> kinds{};
    kinds.fill(TokenKind::kInvalid);
    kinds['{'] = TokenKind::kBeginObject;
    kinds['}'] = TokenKind::kEndObject;
    kinds['['] = TokenKind::kBeginArray;
    kinds[']'] = TokenKind::kEndArray;
    kinds[':'] = TokenKind::kColon;
    kinds[','] = TokenKind::kComma;
    kinds['"'] = TokenKind::kString;
    kinds['t'] = TokenKind::kTrue;
    kinds['f'] = TokenKind::kFalse;
    kinds['n'] = TokenKind::kNull;
    kinds['-'] = TokenKind::kNumber;
    for (char digit = '0'; digit <= '9'; ++digit) kinds[digit] = TokenKind::kNumber;
    return kinds;
  }();

  // The rest of token_ for a number or literal, or a byte that starts no
  // token, at pos_.
  void scanValueToken();

  TokenFault scanString();
  TokenFault scanHexDigits(std::size_t& pos) const;
  TokenFault scanLiteral(std::string_view word);
  TokenFault scanNumber();
  void skipDigits();
  bool atEnd() const { return pos_ >= text_.size(); }

  std::string_view text_;
  std::size_t pos_ = 0;
  bool validated_ = false;
  Token token_;
};

}  // namespace startlets::json

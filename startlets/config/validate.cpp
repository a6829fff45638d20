#include "startlets/config/validate.hpp"

#include <array>
#include <string>

#include "startlets/config/json_scanner.hpp"
#include "startlets/config/string_literal.hpp"

namespace startlets {
namespace {

using json::Token;
using json::TokenFault;
using json::TokenKind;

bool startsWithUtf16ByteOrderMark(std::string_view text) {
  return text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF");
}

bool isScalar(TokenKind kind) {
  return kind == TokenKind::kString || kind == TokenKind::kNumber || kind == TokenKind::kTrue ||
         kind == TokenKind::kFalse || kind == TokenKind::kNull;
}

// The grammar around the tokens. Open containers are kept on an explicit
// stack with room for kMaxNestingDepth levels (one byte a level), so
// nesting costs no call stack and no allocation. Each step returns false
// after recording the error.
class Validator {
 public:
  explicit Validator(std::string_view text) : text_(text) {}

  std::optional<JsonError> run() {
    // Said in so many words, as the usual message would name a stray byte.
    if (startsWithUtf16ByteOrderMark(text_)) {
      return JsonError{
          "the file is UTF-16 (it starts with a UTF-16 byte-order mark); save it as UTF-8", 0};
    }
    if (scanDocument()) return std::nullopt;
    return std::move(error_);
  }

 private:
  // Walks the tokens by their kinds, as next() returns them; the lexer's
  // current token gives the rest when an error is met.
  bool scanDocument() {
    json::Lexer lexer(text_);
    std::size_t depth = 0;
    TokenKind kind = lexer.next();
    for (;;) {
      // `kind` starts a value.
      if (kind == TokenKind::kBeginArray || kind == TokenKind::kBeginObject) {
        const bool isArray = kind == TokenKind::kBeginArray;
        if (depth == kMaxNestingDepth) {
          return fail(lexer.token().start,
                      "exceeding the maximum nesting depth of " + std::to_string(kMaxNestingDepth));
        }
        const TokenKind closer = isArray ? TokenKind::kEndArray : TokenKind::kEndObject;
        closers_[depth++] = closer;
        kind = lexer.next();
        if (kind == closer) {
          --depth;
        } else {
          if (!isArray && !scanObjectKey(lexer, kind)) return false;
          continue;
        }
      } else if (isScalar(kind)) {
        if (lexer.token().fault != TokenFault::kNone) return failInToken(lexer.token());
      } else {
        return failAt(lexer.token(), "looking for beginning of value");
      }
      // After a value: close finished containers until another element or
      // member follows, or the top-level value is complete.
      if (!scanAfterValue(lexer, kind, depth)) return false;
      if (depth == 0) return true;
    }
  }

  // Reads what follows a value, up to the start of the next value, whose
  // kind it leaves in `kind`. True there, or at the end of the text after
  // the top-level value.
  bool scanAfterValue(json::Lexer& lexer, TokenKind& kind, std::size_t& depth) {
    for (;;) {
      kind = lexer.next();
      if (depth == 0) {
        return kind == TokenKind::kEnd || fail(lexer.token().start, "after top-level value");
      }
      const TokenKind closer = closers_[depth - 1];
      if (kind == closer) {
        --depth;
        continue;
      }
      const bool inArray = closer == TokenKind::kEndArray;
      if (kind != TokenKind::kComma) {
        return failAt(lexer.token(),
                      inArray ? "after array element" : "after object key:value pair");
      }
      kind = lexer.next();
      return inArray || scanObjectKey(lexer, kind);
    }
  }

  // With the lexer at a member's key, of kind `kind`: checks the key and the
  // colon after it, and reads the token after the colon into `kind`.
  bool scanObjectKey(json::Lexer& lexer, TokenKind& kind) {
    if (kind != TokenKind::kString) {
      return failAt(lexer.token(), "looking for beginning of object key string");
    }
    if (lexer.token().fault != TokenFault::kNone) return failInToken(lexer.token());
    if (lexer.next() != TokenKind::kColon) return failAt(lexer.token(), "after object key");
    kind = lexer.next();
    return true;
  }

  // A token that may not stand here: the early end, or its first character.
  bool failAt(const Token& token, std::string_view context) {
    if (token.kind == TokenKind::kEnd) return failEarlyEnd();
    return fail(token.start, context);
  }

  // A token that may stand here but is malformed at token.end.
  bool failInToken(const Token& token) {
    switch (token.fault) {
      case TokenFault::kNone:
      case TokenFault::kEarlyEnd:
        break;
      case TokenFault::kControlInString:
        return fail(token.end, "in string literal");
      case TokenFault::kBadEscape:
        return fail(token.end, "in string escape code");
      case TokenFault::kBadUnicodeEscape:
        return fail(token.end, "in \\u hexadecimal character escape");
      case TokenFault::kBadNumber:
        return fail(token.end, "in numeric literal");
      case TokenFault::kBadFraction:
        return fail(token.end, "after decimal point in numeric literal");
      case TokenFault::kBadExponent:
        return fail(token.end, "in exponent of numeric literal");
      case TokenFault::kBadLiteral: {
        const std::string_view word = json::literalWord(token.kind);
        return fail(token.end, "in literal " + std::string(word) + " (expecting '" +
                                   word[token.end - token.start] + "')");
      }
    }
    return failEarlyEnd();
  }

  bool fail(std::size_t offset, std::string_view context) {
    error_.message = "invalid character " + quoteCharForMessage(text_, offset) + " ";
    error_.message += context;
    error_.offset = offset;
    return false;
  }

  bool failEarlyEnd() {
    error_.message = "unexpected end of input";
    error_.offset = text_.size();
    return false;
  }

  std::string_view text_;
  // The closing kind of each open container, outermost first.
  std::array<TokenKind, kMaxNestingDepth> closers_;
  JsonError error_;
};

}  // namespace

std::optional<JsonError> findSyntaxError(std::string_view text) { return Validator(text).run(); }

}  // namespace startlets

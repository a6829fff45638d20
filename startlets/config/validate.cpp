#include "startlets/config/validate.hpp"

#include <vector>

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
// stack, so nesting costs heap memory (one byte a level), not call stack.
// Each step returns false after recording the error.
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
  enum class Container : char { kArray, kObject };

  // The lexer is a local that only inlined helpers see, so that its position
  // can stay in a register.
  bool scanDocument() {
    json::Lexer lexer(text_);
    Token token = lexer.next();
    for (;;) {
      // `token` starts a value.
      if (token.kind == TokenKind::kBeginArray || token.kind == TokenKind::kBeginObject) {
        const bool isArray = token.kind == TokenKind::kBeginArray;
        if (open_.size() == kMaxNestingDepth) {
          return fail(token.start,
                      "exceeding the maximum nesting depth of " + std::to_string(kMaxNestingDepth));
        }
        open_.push_back(isArray ? Container::kArray : Container::kObject);
        token = lexer.next();
        if (token.kind == (isArray ? TokenKind::kEndArray : TokenKind::kEndObject)) {
          open_.pop_back();
        } else {
          if (!isArray && !scanObjectKey(lexer, token)) return false;
          if (!isArray) token = lexer.next();
          continue;
        }
      } else if (isScalar(token.kind)) {
        if (token.fault != TokenFault::kNone) return failInToken(token);
      } else {
        return failAt(token, "looking for beginning of value");
      }
      // After a value: close finished containers until another element or
      // member follows, or the top-level value is complete.
      if (!scanAfterValue(lexer, token)) return false;
      if (open_.empty()) return true;
    }
  }

  // Reads what follows a value; leaves `token` at the start of the next
  // value. True at the end of the text after the top-level value.
  bool scanAfterValue(json::Lexer& lexer, Token& token) {
    for (;;) {
      token = lexer.next();
      if (open_.empty()) {
        return token.kind == TokenKind::kEnd || fail(token.start, "after top-level value");
      }
      const bool inArray = open_.back() == Container::kArray;
      if (token.kind == TokenKind::kComma) {
        token = lexer.next();
        if (inArray) return true;
        if (!scanObjectKey(lexer, token)) return false;
        token = lexer.next();
        return true;
      }
      if (token.kind != (inArray ? TokenKind::kEndArray : TokenKind::kEndObject)) {
        return failAt(token, inArray ? "after array element" : "after object key:value pair");
      }
      open_.pop_back();
    }
  }

  // At a member's key: checks the key and the colon after it.
  bool scanObjectKey(json::Lexer& lexer, const Token& key) {
    if (key.kind != TokenKind::kString) {
      return failAt(key, "looking for beginning of object key string");
    }
    if (key.fault != TokenFault::kNone) return failInToken(key);
    const Token colon = lexer.next();
    return colon.kind == TokenKind::kColon || failAt(colon, "after object key");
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
  std::vector<Container> open_;
  JsonError error_;
};

}  // namespace

std::optional<JsonError> findSyntaxError(std::string_view text) { return Validator(text).run(); }

}  // namespace startlets

#include "startlets/config/validate.hpp"

#include <string>
#include <vector>

#include "startlets/config/string_literal.hpp"

namespace startlets {
namespace {

bool isJsonWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A scanner that walks the text once. Open containers are kept on an
// explicit stack, so nesting costs heap memory (one byte a level), not call
// stack. Each scan step returns false after recording the error.
class Validator {
 public:
  explicit Validator(std::string_view text) : text_(text) {}

  Status run() {
    if (!scanDocument()) return Error{message_};
    return Ok();
  }

 private:
  enum class Container : char { kArray, kObject };

  bool scanDocument() {
    skipWhitespace();
    for (;;) {
      // At the start of a value.
      if (atEnd()) return failEarlyEnd();
      const char c = text_[pos_];
      if (c == '[' || c == '{') {
        if (open_.size() == kMaxNestingDepth) {
          return fail("exceeding the maximum nesting depth of " + std::to_string(kMaxNestingDepth));
        }
        open_.push_back(c == '[' ? Container::kArray : Container::kObject);
        ++pos_;
        skipWhitespace();
        if (atEnd()) return failEarlyEnd();
        if (text_[pos_] != (c == '[' ? ']' : '}')) {
          if (c == '{' && !scanObjectKey()) return false;
          continue;
        }
        open_.pop_back();
        ++pos_;
      } else if (!scanScalar(c)) {
        return false;
      }
      // After a value: close finished containers until another element or
      // member follows, or the top-level value is complete.
      if (!scanAfterValue()) return false;
      if (open_.empty()) return true;
    }
  }

  // Leaves pos_ at the start of the next value, or at the end of the text
  // when the top-level value is complete.
  bool scanAfterValue() {
    for (;;) {
      skipWhitespace();
      if (open_.empty()) return atEnd() || fail("after top-level value");
      if (atEnd()) return failEarlyEnd();
      const char c = text_[pos_];
      const bool inArray = open_.back() == Container::kArray;
      if (c == ',') {
        ++pos_;
        skipWhitespace();
        return inArray || scanObjectKey();
      }
      if (c != (inArray ? ']' : '}')) {
        return fail(inArray ? "after array element" : "after object key:value pair");
      }
      open_.pop_back();
      ++pos_;
    }
  }

  // At a member's key: scans the key, the colon and the space after it.
  bool scanObjectKey() {
    if (atEnd()) return failEarlyEnd();
    if (text_[pos_] != '"') return fail("looking for beginning of object key string");
    if (!scanString()) return false;
    skipWhitespace();
    if (atEnd()) return failEarlyEnd();
    if (text_[pos_] != ':') return fail("after object key");
    ++pos_;
    skipWhitespace();
    return true;
  }

  bool scanScalar(char first) {
    switch (first) {
      case '"':
        return scanString();
      case 't':
        return scanLiteral("true");
      case 'f':
        return scanLiteral("false");
      case 'n':
        return scanLiteral("null");
      default:
        if (first == '-' || isDigit(first)) return scanNumber();
        return fail("looking for beginning of value");
    }
  }

  bool scanLiteral(std::string_view word) {
    for (std::size_t i = 1; i < word.size(); ++i) {
      ++pos_;
      if (atEnd()) return failEarlyEnd();
      if (text_[pos_] != word[i]) {
        return fail("in literal " + std::string(word) + " (expecting '" + word[i] + "')");
      }
    }
    ++pos_;
    return true;
  }

  bool scanNumber() {
    if (text_[pos_] == '-') {
      ++pos_;
      if (atEnd()) return failEarlyEnd();
      if (!isDigit(text_[pos_])) return fail("in numeric literal");
    }
    // A leading zero stands alone: "01" is the number 0 followed by a stray 1.
    if (text_[pos_] == '0') {
      ++pos_;
    } else {
      skipDigits();
    }
    if (!atEnd() && text_[pos_] == '.') {
      ++pos_;
      if (atEnd()) return failEarlyEnd();
      if (!isDigit(text_[pos_])) return fail("after decimal point in numeric literal");
      skipDigits();
    }
    if (!atEnd() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (!atEnd() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (atEnd()) return failEarlyEnd();
      if (!isDigit(text_[pos_])) return fail("in exponent of numeric literal");
      skipDigits();
    }
    return true;
  }

  bool scanString() {
    ++pos_;  // opening quote
    for (;;) {
      while (pos_ < text_.size()) {
        const auto byte = static_cast<unsigned char>(text_[pos_]);
        if (byte == '"' || byte == '\\' || byte < 0x20) break;
        ++pos_;
      }
      if (atEnd()) return failEarlyEnd();
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c != '\\') return fail("in string literal");
      ++pos_;
      if (atEnd()) return failEarlyEnd();
      switch (text_[pos_]) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          ++pos_;
          break;
        case 'u':
          for (int digit = 0; digit < 4; ++digit) {
            ++pos_;
            if (atEnd()) return failEarlyEnd();
            if (!isHexDigit(text_[pos_])) return fail("in \\u hexadecimal character escape");
          }
          ++pos_;
          break;
        default:
          return fail("in string escape code");
      }
    }
  }

  void skipDigits() {
    while (!atEnd() && isDigit(text_[pos_])) ++pos_;
  }

  void skipWhitespace() {
    while (!atEnd() && isJsonWhitespace(text_[pos_])) ++pos_;
  }

  bool atEnd() const { return pos_ >= text_.size(); }

  bool fail(const std::string& context) {
    message_ = "invalid character " + quoteCharForMessage(text_, pos_) + " " + context;
    return false;
  }

  bool failEarlyEnd() {
    message_ = "unexpected end of input";
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<Container> open_;
  std::string message_;
};

}  // namespace

Status validateJson(std::string_view text) { return Validator(text).run(); }

}  // namespace startlets

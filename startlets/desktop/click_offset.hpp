// The offset of a click from an entry's "actionparams": the first two items
// as strict signed decimal integers (x, then y); later items are ignored.
#pragma once

#include <cstdint>
#include <string>

#include "startlets/config/records.hpp"
#include "startlets/result.hpp"

namespace startlets {

struct ClickOffset {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

// Why the parameters give no offset; `parseMessage` is the integer parser's
// error for kBadX and kBadY.
struct ClickOffsetError {
  enum class Kind { kTooFew, kBadX, kBadY };
  Kind kind;
  std::string parseMessage;
};

Result<ClickOffset, ClickOffsetError> clickOffsetOf(const OptionalList& actionParams);

}  // namespace startlets

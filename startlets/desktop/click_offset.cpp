/*
 * Turns the first two action parameters into a click offset, stopping at the first failure, so a
 * bad x hides a bad y; the parser's message is passed on as it is.
 */
#include "startlets/desktop/click_offset.hpp"

#include "startlets/text/int_parse.hpp"

namespace startlets {

Result<ClickOffset, ClickOffsetError> clickOffsetOf(const OptionalList& actionParams) {
  using Kind = ClickOffsetError::Kind;
  if (!actionParams || actionParams->size() < 2) return ClickOffsetError{Kind::kTooFew, {}};
  const auto x = parseInt64((*actionParams)[0]);
  if (!x) return ClickOffsetError{Kind::kBadX, x.error().message};
  const auto y = parseInt64((*actionParams)[1]);
  if (!y) return ClickOffsetError{Kind::kBadY, y.error().message};
  return ClickOffset{x.value(), y.value()};
}

}  // namespace startlets

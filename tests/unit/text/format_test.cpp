// Value forms: the delay in seconds, rectangles, handles, addresses, and
// hexadecimal digits.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <utility>

#include "startlets/text/format.hpp"

namespace startlets {
namespace {

// Feeds fixed values to the formatting helpers and compares the exact text they give back. Delays
// go from milliseconds to seconds with two decimals: 125 is exactly 0.125, a tie that goes to the
// even 0.12, while 5 gives 0.01 because the double for 0.005 lies slightly above the tie. No state
// passes from one test to the next.
TEST(DelaySeconds, RoundsTheExactDoubleWithTiesToEven) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {1500, "1.50"},
      {125, "0.12"},
      {375, "0.38"},
      {1005, "1.00"},
      {0, "0.00"},
      {5, "0.01"},
      {-1500, "-1.50"},
      {2000, "2.00"},
      {999, "1.00"},
      {1, "0.00"},
      {INT64_MAX, "9223372036854776.00"},
      {INT64_MIN, "-9223372036854776.00"},
      {9223372036854775, "9223372036854.78"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(delaySecondsText(ms), text) << ms;
}

TEST(ValueForms, RectangleHandlesAndAddress) {
  EXPECT_EQ(rectFieldsText(100, -50, 900, 650), "{Left:100 Top:-50 Right:900 Bottom:650}");
  EXPECT_EQ(handleListText({133246, 66874}), "[133246 66874]");
  EXPECT_EQ(handleListText({}), "[]");
  EXPECT_EQ(addressText(reinterpret_cast<const void*>(0xc000123abcULL)), "0xc000123abc");
}

TEST(AppendHex, LowerCaseWithLeadingZerosUpToTheMinimum) {
  const struct {
    std::uint64_t value;
    int minDigits;
    const char* text;
  } cases[] = {
      {0x1f, 4, "001f"},
      {0, 1, "0"},
      {0xAB, 0, "ab"},
      {0x1F600, 8, "0001f600"},
      {0xff, 2, "ff"},
      {0x123, 2, "123"},
      {UINT64_MAX, 2, "ffffffffffffffff"},
  };
  for (const auto& row : cases) {
    // The leading x must survive, since appendHex adds to what the string already holds. The
    // minimum pads but does not cut: 0x1f with 4 gives 001f, 0x123 with 2 stays 123.
    std::string out = "x";
    appendHex(out, row.value, row.minDigits);
    EXPECT_EQ(out, std::string("x") + row.text);
  }
}

}  // namespace
}  // namespace startlets

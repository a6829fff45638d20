// Quoting an argument as the usual parser reads it back.
#include <gtest/gtest.h>

#include <string>

#include "startlets/launch/command_line.hpp"

namespace startlets {
namespace {

// Checks quoteArgument against a table, then buildCommandLine, which quotes the program and the
// arguments where needed and joins them with single spaces.
TEST(QuoteArgument, FollowsTheUsualParserRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "\"\""},
      {"plain", "plain"},
      {"a b", "\"a b\""},
      {"tab\there", "\"tab\there\""},
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "back\\slash"},
      {"trail\\", "trail\\"},
      {"a\\\"b", "a\\\\\\\"b"},
      {"q\"", "q\\\""},
      {"x \\\\", "\"x \\\\\\\\\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(quoteArgument(in), out) << in;
  EXPECT_EQ(buildCommandLine("C:/Program Files/x.exe", {"-a", ""}),
            "\"C:/Program Files/x.exe\" -a \"\"");
}

}  // namespace
}  // namespace startlets

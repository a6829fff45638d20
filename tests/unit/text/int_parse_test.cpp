// Strict integer parsing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "startlets/text/int_parse.hpp"

namespace startlets {
namespace {

// Pins down which texts the two integer parsers accept, which value comes out and how a refusal is
// told. parseInt64 is checked through its result object and its exact error message,
// parseDecimalInt64 through a status and a value under two sign rules. Both tests walk a local
// table and print the failing text.
TEST(ParseInt64, AcceptsOnlySignedDecimalInRange) {
  const std::pair<const char*, std::int64_t> good[] = {{"0", 0},
                                                       {"+5", 5},
                                                       {"-5", -5},
                                                       {"007", 7},
                                                       {"-0", 0},
                                                       {"9223372036854775807", INT64_MAX},
                                                       {"-9223372036854775808", INT64_MIN}};
  for (const auto& [text, value] : good) {
    auto parsed = parseInt64(text);
    // Stops here on a refusal, because value() below is meaningful only for a parsed number.
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_EQ(parsed.value(), value) << text;
  }
  // Syntax is judged over the whole text before range: twenty nines followed by x are invalid
  // syntax, although the digits alone would already overflow. The message quotes the input, with
  // non-ASCII bytes written as hexadecimal escapes.
  const std::pair<const char*, const char*> bad[] = {
      {"", "parsing \"\": invalid syntax"},
      {"+", "parsing \"+\": invalid syntax"},
      {" 1", "parsing \" 1\": invalid syntax"},
      {"1 ", "parsing \"1 \": invalid syntax"},
      {"1_000", "parsing \"1_000\": invalid syntax"},
      {"0x1f", "parsing \"0x1f\": invalid syntax"},
      {"--1", "parsing \"--1\": invalid syntax"},
      {"1.0", "parsing \"1.0\": invalid syntax"},
      {"9223372036854775808", "parsing \"9223372036854775808\": value out of range"},
      {"-9223372036854775809", "parsing \"-9223372036854775809\": value out of range"},
      {"99999999999999999999x", "parsing \"99999999999999999999x\": invalid syntax"},
      {"\xd9\xa3", "parsing \"\\xd9\\xa3\": invalid syntax"},  // an Arabic-Indic digit
  };
  for (const auto& [text, message] : bad) {
    auto parsed = parseInt64(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error().message, message);
  }
}

TEST(ParseDecimalInt64, TheSignsAreTheOnlyDifferenceBetweenTheGrammars) {
  using Status = ParsedInt64::Status;
  // Each text is parsed under both sign rules, so a row shows where they part.
  // "+9223372036854775808" is a syntax error where plus is not allowed, but out of range where it
  // is, because the sign is then accepted and the digits are one above INT64_MAX.
  const struct {
    const char* text;
    Status json;   // IntegerSigns::kMinusOnly
    Status click;  // IntegerSigns::kPlusOrMinus
    std::int64_t value;
  } cases[] = {
      {"12", Status::kOk, Status::kOk, 12},
      {"-12", Status::kOk, Status::kOk, -12},
      {"+12", Status::kInvalidSyntax, Status::kOk, 12},
      {"-0", Status::kOk, Status::kOk, 0},
      {"-9223372036854775808", Status::kOk, Status::kOk, INT64_MIN},
      {"9223372036854775808", Status::kOutOfRange, Status::kOutOfRange, 0},
      {"+9223372036854775808", Status::kInvalidSyntax, Status::kOutOfRange, 0},
      {"1.5", Status::kInvalidSyntax, Status::kInvalidSyntax, 0},
      {"1e3", Status::kInvalidSyntax, Status::kInvalidSyntax, 0},
      {"-", Status::kInvalidSyntax, Status::kInvalidSyntax, 0},
      {"+-1", Status::kInvalidSyntax, Status::kInvalidSyntax, 0},
  };
  for (const auto& row : cases) {
    const ParsedInt64 json = parseDecimalInt64(row.text, IntegerSigns::kMinusOnly);
    const ParsedInt64 click = parseDecimalInt64(row.text, IntegerSigns::kPlusOrMinus);
    EXPECT_EQ(json.status, row.json) << row.text;
    EXPECT_EQ(click.status, row.click) << row.text;
    // The value is compared only after success; the 0 in rows that fail under both rules is filler
    // and promises nothing about what a failed parse leaves in value.
    if (row.json == Status::kOk) {
      EXPECT_EQ(json.value, row.value) << row.text;
    }
    if (row.click == Status::kOk) {
      EXPECT_EQ(click.value, row.value) << row.text;
    }
  }
}

}  // namespace
}  // namespace startlets

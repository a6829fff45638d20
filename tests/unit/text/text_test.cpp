// Value forms and the delay in seconds, UTF-8, the title and class
// wildcards, strict integer parsing and hexadecimal digits.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <tuple>

#include "fake_desktop.hpp"
#include "log_text.hpp"
#include "startlets/config/decode.hpp"
#include "startlets/log/log_channel.hpp"
#include "startlets/log/log_line.hpp"
#include "startlets/text/case_fold.hpp"
#include "startlets/text/format.hpp"
#include "startlets/text/int_parse.hpp"
#include "startlets/text/utf8.hpp"
#include "startlets/text/wildcard.hpp"

namespace startlets {
namespace {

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

TEST(Utf8ToUtf16, EachBadByteBecomesOneReplacement) {
  EXPECT_EQ(utf8ToUtf16("a\xc3\xa9\xf0\x9f\x98\x80"), u"a\u00e9\U0001F600");
  EXPECT_EQ(utf8ToUtf16("\xe2\x82"), u"\uFFFD\uFFFD");
  EXPECT_EQ(utf8ToUtf16("\xed\xa0\x80"), u"\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(utf8ToUtf16("\xc0\x80x\xff"), u"\uFFFD\uFFFDx\uFFFD");
  EXPECT_EQ(utf8ToUtf16("\x1b[0m"), u"\x1b[0m");
}

TEST(WildcardMatch, WholeTextWithStarsQuestionMarksAndNoCase) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"What's new", "what's NEW", true},
      {"What?s new", "What's new", true},
      {"What?s new", "Whats new", false},
      {"*new", "What's new", true},
      {"*new", "What's new!", false},  // the whole title must match
      {"What*", "What", true},         // a star also matches nothing
      {"*", "", true},
      {"?", "", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*.*", "file.txt", true},
      {"ÄRGER*", "ärger über alles", true},  // non-ASCII letters ignore case too
      {"ΣΟΦΊΑ", "σοφία", true},
      {"привет*", "ПРИВЕТ мир", true},
      {"?", "é", true},  // one character, not one byte
      {"#32770", "#32770", true},
      {"[x]", "[x]", true},  // no character classes: everything else is literal
      {"[x]", "x", false},
  };
  for (const auto& [pattern, text, expected] : cases) {
    EXPECT_EQ(wildcardMatch(pattern, text), expected) << pattern << " / " << text;
  }
}

TEST(WildcardMatch, ManyStarsOnALongTitleStayFast) {
  // A pattern that makes naive backtracking explode: it would take longer
  // than the test run; the matcher's walk is bounded by pattern × text.
  const std::string title(20000, 'a');
  std::string pattern;
  for (int i = 0; i < 50; ++i) pattern += "*a";
  EXPECT_TRUE(wildcardMatch(pattern, title));
  EXPECT_FALSE(wildcardMatch(pattern + "b", title));
}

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
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_EQ(parsed.value(), value) << text;
  }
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
    if (row.json == Status::kOk) {
      EXPECT_EQ(json.value, row.value) << row.text;
    }
    if (row.click == Status::kOk) {
      EXPECT_EQ(click.value, row.value) << row.text;
    }
  }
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
    std::string out = "x";
    appendHex(out, row.value, row.minDigits);
    EXPECT_EQ(out, std::string("x") + row.text);
  }
}

TEST(CaseFold, EveryCasePairOfTheUnicodeDataIsOne) {
  const std::pair<const char*, const char*> same[] = {
      {"\u01C4", "\u01C5"},          // Ǆ, ǅ (the titlecase form)
      {"\u01C4", "\u01C6"},          // Ǆ, ǆ
      {"\u01C7", "\u01C9"},          // Ǉ, ǉ
      {"\U00010400", "\U00010428"},  // Deseret 𐐀, 𐐨
      {"\U00010427", "\U0001044F"},  // the last Deseret pair
      {"\U0001E900", "\U0001E922"},  // Adlam
      {"\U000104B0", "\U000104D8"},  // Osage
      {"\u1F88", "\u1F80"},          // ᾈ, ᾀ
      {"\u1C90", "\u10D0"},          // Georgian Mtavruli, Mkhedruli
      {"\u13A0", "\uAB70"},          // Cherokee
      {"\u0243", "\u0180"},          // Ƀ, ƀ
      {"\u24B6", "\u24D0"},          // circled Ⓐ, ⓐ
      {"\u2160", "\u2170"},          // Roman numerals Ⅰ, ⅰ
      {"\u0178", "\u00FF"},          // what the table held before stays: Ÿ, ÿ
      {"I", "\u0131"},               // I, dotless ı
      {"\u03A3", "\u03C2"},          // Σ, final ς
  };
  for (const auto& [upper, lower] : same) {
    EXPECT_TRUE(wildcardMatch(upper, lower)) << upper << " " << lower;
    EXPECT_TRUE(wildcardMatch(lower, upper)) << upper << " " << lower;
  }
  // Characters whose upper case is longer, or that are upper case already,
  // stay as they are.
  const std::pair<const char*, const char*> different[] = {
      {"SS", "\u00DF"},      // ß
      {"\u1E9E", "\u00DF"},  // ẞ, ß
      {"i", "\u0130"},       // i, İ
      {"\u01C4", "\u01C7"},  // Ǆ, Ǉ
      {"\U00010400", "\U00010401"},
  };
  for (const auto& [a, b] : different) EXPECT_FALSE(wildcardMatch(a, b)) << a << " " << b;
  // An upper-case form is its own upper-case form, across the whole range.
  std::vector<unsigned> notFixed;
  for (char32_t c = 0; c < 0x110000; ++c) {
    const char32_t upper = simpleUpper(c);
    if (upper != c && simpleUpper(upper) != upper) notFixed.push_back(c);
  }
  EXPECT_EQ(notFixed, std::vector<unsigned>{});
}

TEST(Utf16ToUtf8Replacing, AnUnpairedSurrogateIsOneReplacementCharacter) {
  const std::pair<std::u16string, std::string> cases[] = {
      {{u'a', 0xD800, u'b'},
       "a\xEF\xBF\xBD"
       "b"},
      {{u'a', 0xDC00, u'b'},
       "a\xEF\xBF\xBD"
       "b"},
      {{0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // the wrong order is no pair
      {{u'x', 0xDBFF}, "x\xEF\xBF\xBD"},
      {u"\U0001F600\u00e9", "\xF0\x9F\x98\x80\xC3\xA9"},  // pairs still combine
  };
  for (const auto& [wide, utf8] : cases) EXPECT_EQ(utf16ToUtf8Replacing(wide), utf8);

  // A window titled "a", a lone surrogate, "b": "?" takes it as one
  // character, and so does the configuration's own lone surrogate escape.
  const std::string title = utf16ToUtf8Replacing(std::u16string{u'a', 0xD800, u'b'});
  EXPECT_TRUE(wildcardMatch("a?b", title));
  EXPECT_FALSE(wildcardMatch("a???b", title));
  auto decoded = decodeStartlets(R"({"entries":[{"windowtitle":"a\ud800b"}]})");
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_TRUE(wildcardMatch(decoded.value().Entries->at(0).WindowTitle, title));
}

}  // namespace
}  // namespace startlets

// UTF-8 and UTF-16: every broken byte and unpaired surrogate becomes one
// replacement character.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "startlets/config/decode.hpp"
#include "startlets/text/utf8.hpp"
#include "startlets/text/wildcard.hpp"

namespace startlets {
namespace {

TEST(Utf8ToUtf16, EachBadByteBecomesOneReplacement) {
  EXPECT_EQ(utf8ToUtf16("a\xc3\xa9\xf0\x9f\x98\x80"), u"a\u00e9\U0001F600");
  EXPECT_EQ(utf8ToUtf16("\xe2\x82"), u"\uFFFD\uFFFD");
  EXPECT_EQ(utf8ToUtf16("\xed\xa0\x80"), u"\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(utf8ToUtf16("\xc0\x80x\xff"), u"\uFFFD\uFFFDx\uFFFD");
  EXPECT_EQ(utf8ToUtf16("\x1b[0m"), u"\x1b[0m");
}

TEST(CutUtf16, KeepsAtMostTheLimitAndNeverHalfAPair) {
  const char16_t high = 0xD83D, low = 0xDE00;  // the two halves of U+1F600
  struct Case {
    std::u16string text;
    std::size_t maxUnits;
    std::u16string kept;
  };
  const Case cases[] = {
      {u"abc", 5, u"abc"},                       // short enough: whole
      {u"abc", 3, u"abc"},                       // exactly the limit
      {u"abcdef", 4, u"abcd"},                   // cut at the limit
      {u"", 0, u""},                             //
      {u"abc", 0, u""},                          //
      {{u'a', u'b', high, low}, 3, u"ab"},       // the pair would be split: left out
      {{u'a', u'b', high, low}, 4, {u'a', u'b', high, low}},  // the pair fits whole
      {{u'a', high, low, u'c'}, 3, {u'a', high, low}},        // cut after a whole pair
      {{high, low}, 1, u""},                                  //
      {{u'a', high, u'b', u'c'}, 2, {u'a', high}},  // an unpaired high half is text as given
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cutUtf16(c.text, c.maxUnits), c.kept)
        << "text of " << c.text.size() << " units cut to " << c.maxUnits;
  }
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

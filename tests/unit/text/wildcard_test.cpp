// The title and class wildcards: the whole text, * and ?, no case.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "startlets/text/wildcard.hpp"

namespace startlets {
namespace {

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

}  // namespace
}  // namespace startlets

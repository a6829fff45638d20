// Case folding against the case pairs of the Unicode character data, as the
// wildcards of titles and classes compare them.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "startlets/text/case_fold.hpp"
#include "startlets/text/wildcard.hpp"

namespace startlets {
namespace {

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

}  // namespace
}  // namespace startlets

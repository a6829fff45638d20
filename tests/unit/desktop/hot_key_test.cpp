// Reading the "hotkey" text: the modifiers and key the system registers, and
// the one way the text is written back.
#include "startlets/desktop/hot_key.hpp"

#include <gtest/gtest.h>

namespace startlets {
namespace {

// Each text must parse, and the whole HotKey is compared, so flags, key and spelling are checked
// together. Case, spaces round '+' and the order of modifiers do not matter on input.
TEST(HotKeyParse, GoodTextsGiveTheSystemsFlagsKeyAndOneSpelling) {
  const struct {
    const char* text;
    // One bit for each modifier, or-ed together: Alt 1, Ctrl 2, Shift 4, Win 8, so all four make
    // 15.
    std::uint32_t modifiers;
    // Letters and digits stand for their own upper-case character code. Function keys count up
    // from F1 at 0x70, so F10 is 0x70 + 9 = 0x79 and F24 is 0x87.
    std::uint32_t virtualKey;
    // Modifiers come back in the fixed order Ctrl, Alt, Shift, Win, whatever order the text had.
    const char* normalised;
  } cases[] = {
      {"Ctrl+Alt+L", 2 | 1, 'L', "Ctrl+Alt+L"},
      {"alt+ctrl+l", 2 | 1, 'L', "Ctrl+Alt+L"},
      {"WIN+SHIFT+0", 8 | 4, '0', "Shift+Win+0"},
      {"Shift+9", 4, '9', "Shift+9"},
      {"Win+Z", 8, 'Z', "Win+Z"},
      {"Ctrl + Alt + f1", 2 | 1, 0x70, "Ctrl+Alt+F1"},
      {"Ctrl+F9", 2, 0x78, "Ctrl+F9"},
      {"Ctrl+F10", 2, 0x79, "Ctrl+F10"},
      {"Ctrl+Shift+Alt+Win+F24", 15, 0x87, "Ctrl+Alt+Shift+Win+F24"},
      {"Alt+F", 1, 'F', "Alt+F"},
  };
  for (const auto& c : cases) {
    const Result<HotKey> parsed = parseHotKey(c.text);
    // ASSERT leaves the test here on failure, so value() below is not called on a failed parse.
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error().message;
    EXPECT_EQ(parsed.value(), (HotKey{c.modifiers, c.virtualKey, c.normalised})) << c.text;
  }
}

TEST(HotKeyParse, BadTextsSayWhatIsWrong) {
  const std::string rule =
      " (one or more of Ctrl, Alt, Shift and Win, then a key A-Z, 0-9 or F1-F24, joined by "
      "'+', as in \"Ctrl+Alt+L\")";
  // Each row holds only the start of the message, since the rule follows in all of them. "F1" to
  // "F24" are matched strictly, so a leading zero as in "F01" fails.
  const std::pair<const char*, const char*> cases[] = {
      {"", "'' is empty"},
      {"L", "'L' has no modifier"},
      {"F5", "'F5' has no modifier"},
      {"Ctrl+Alt", "'Ctrl+Alt' ends with a modifier, not a key"},
      {"Ctrl+Alt+", "'Ctrl+Alt+' has an empty part"},
      {"Ctrl++L", "'Ctrl++L' has an empty part"},
      {"+L", "'+L' has an empty part"},
      {"Ctrl+Ctrl+L", "'Ctrl+Ctrl+L' gives Ctrl twice"},
      {"Ctrl+L+Alt", "'Ctrl+L+Alt' has the key 'L' before the end"},
      {"Control+L", "'Control+L' has 'Control', which is no modifier"},
      {"Ctrl+F25", "'Ctrl+F25' has 'F25', which is no key"},
      {"Ctrl+F0", "'Ctrl+F0' has 'F0', which is no key"},
      {"Ctrl+F01", "'Ctrl+F01' has 'F01', which is no key"},
      {"Ctrl+Space", "'Ctrl+Space' has 'Space', which is no key"},
      {"Ctrl+-", "'Ctrl+-' has '-', which is no key"},
      {"Ctrl+LL", "'Ctrl+LL' has 'LL', which is no key"},
  };
  for (const auto& [text, what] : cases) {
    const Result<HotKey> parsed = parseHotKey(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error().message, what + rule) << text;
  }
}

}  // namespace
}  // namespace startlets

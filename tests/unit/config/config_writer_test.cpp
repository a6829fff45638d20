// The writer of a configuration: every string escaped and every field read
// back by the decoder as it was written.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "startlets/config/config_writer.hpp"
#include "startlets/config/decode.hpp"

namespace startlets {
namespace {

// A row pairs raw bytes with the JSON literal that jsonString must give for them. The loop then
// sends the same bytes through writeConfiguration and decodeStartlets, so a wrong escape shows up
// either as a different literal or as a text the decoder refuses.
TEST(ConfigWriter, StringsAreEscapedSoTheDecoderReadsThemBack) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(C:\a "b")", R"("C:\\a \"b\"")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"\xc3\xbc \xce\x94 \xf0\x9f\x98\x80", "\"\xc3\xbc \xce\x94 \xf0\x9f\x98\x80\""},
      // A broken byte becomes one U+FFFD, and so does an unpaired surrogate
      // in the three bytes that utf16ToUtf8 gives it.
      {"a\xff"
       "b\xed\xa0\x80"
       "c\xed\xbf\xbf",
       "\"a\xef\xbf\xbd"
       "b\xef\xbf\xbd"
       "c\xef\xbf\xbd\""},
      {"\xed\xa0", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
      // DEL and the C1 controls, which a terminal may obey, are escaped.
      {"\x7f\xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0", "\"\\u007f\\u0080\\u009b\\u009f\xc2\xa0\""},
      {"/</", "\"/</\""},
  };
  for (const auto& [text, literal] : cases) {
    EXPECT_EQ(jsonString(text), literal);
    Entry entry;
    entry.Name = text;
    // The text goes in twice, as the name of the entry and as the string beside it, so a
    // successful decoding shows that neither breaks the JSON around it.
    Result<Startlets> decoded = decodeStartlets(writeConfiguration({{entry, text}}));
    ASSERT_TRUE(decoded) << decoded.error().message;
    ASSERT_TRUE(decoded.value().Entries);
    // Rows holding 0xff or 0xed are the ill-formed ones. Their bytes were replaced by U+FFFD on
    // writing, so they cannot come back equal to the text, and for them the literal above is the
    // check.
    if (text.find_first_of("\xff\xed") == std::string::npos) {
      EXPECT_EQ(decoded.value().Entries->at(0).Name, text);
    }
  }
}

TEST(ConfigWriter, EveryFieldSetOrPresentRoundTripsAndDefaultsAreLeftOut) {
  Entry full;
  full.Name = "Full";
  full.Path = "C:/x.exe";
  full.Disabled = true;
  full.Procname = "x.exe";
  // A list that is present but empty differs from an absent one: it has to be written as [] to be
  // read back as present.
  full.Procs = std::vector<std::string>{};
  full.ProcsAction = "hide";
  full.Flags = std::vector<std::string>{"a", ""};
  full.Workdir = "C:/w";
  full.Action = "click";
  full.ActionParams = std::vector<std::string>{"1", "-2"};
  // The minimum is built by subtraction because 9223372036854775808 without its sign does not fit
  // a signed 64-bit literal.
  full.ActionDelay = -9223372036854775807 - 1;
  full.WindowTitle = "t*";
  full.WindowClass = "#32770";
  full.WaitWindow = 100;
  full.Watch = 9223372036854775807;
  full.Children = true;
  full.Monitor = 2;
  full.Position = std::vector<std::string>{"1", "2"};
  full.WindowState = "maximized";
  full.StartState = "minimized";
  full.After = std::vector<std::string>{"Full"};
  full.StartDelay = 5;
  full.Computers = std::vector<std::string>{"PC"};
  const std::vector<CommentedEntry> entries = {{full, ""}, {Entry{}, ""}};
  const std::string text = writeConfiguration(entries);
  Result<Startlets> decoded = decodeStartlets(text);
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(decoded.value().Entries, (std::vector<Entry>{full, Entry{}}));
  EXPECT_NE(text.find("\"procs\": [],\n"), std::string::npos) << text;
  // The default entry still gets its name and path, both empty, and nothing else.
  EXPECT_NE(text.find("    {\n      \"name\": \"\",\n      \"path\": \"\"\n    }\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(writeConfiguration({}),
            "{\n  \"$schema\": \"./startlets.schema.json\",\n  \"entries\": []\n}\n");
}

}  // namespace
}  // namespace startlets

// Value forms, the delay in seconds, log lines and strict integer parsing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "fake_desktop.hpp"
#include "log_text.hpp"
#include "startlets/text/int_parse.hpp"
#include "startlets/log/log_channel.hpp"
#include "startlets/log/log_line.hpp"
#include "startlets/config/decode.hpp"
#include "startlets/text/case_fold.hpp"
#include "startlets/text/format.hpp"
#include "startlets/text/utf8.hpp"
#include "startlets/text/wildcard.hpp"

namespace startlets {
namespace {

// Checks the text helpers against exact expected results: delays, entries, log lines, integers,
// hexadecimal digits, case folding and UTF-16 conversion. Many tests walk a local table and name
// the failing row. The log tests use a fixed clock for predictable headers, sinks that collect
// what a channel writes, and a parser that takes the lines apart again. The concurrency tests
// start their threads through one shared helper and read the sinks only after it has joined them.
// No test relies on state left by another.
TEST(DelaySeconds, RoundsTheExactDoubleWithTiesToEven) {
  // Rounding works on the double, not on the decimal number it stands for: 1005 gives 1.00 because
  // the double nearest 1.005 lies just below it. Beyond 2^53 doubles are two apart, so INT64_MAX
  // divided by 1000 loses its .807 and prints as 9223372036854776.00.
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

TEST(ValueForms, EntryWithAndWithoutFieldNames) {
  Entry e;
  e.Name = "Editor";
  e.Path = "C:/Tools/editor.exe";
  e.Disabled = true;
  e.Flags = std::vector<std::string>{"-a", "-b"};
  // A list set to empty prints as [], just as ActionParams does, which is not set here at all.
  e.Procs = std::vector<std::string>{};
  e.ActionDelay = -7;
  EXPECT_EQ(entryFieldsText(e),
            "{Name:Editor Path:C:/Tools/editor.exe Disabled:true Procname: Procs:[] ProcsAction: "
            "Flags:[-a -b] Workdir: Action: ActionParams:[] ActionDelay:-7}");
  // Without names an empty field still keeps its separating space, so positions can be counted:
  // the three spaces after [-a -b] enclose the empty Workdir and Action.
  EXPECT_EQ(entryValuesText(e), "{Editor C:/Tools/editor.exe true  []  [-a -b]   [] -7}");
  // Window fields written with their default values count as not set.
  e.WindowClass = "";
  // The expected text below is the same as before, so merely assigning a default does not bring
  // out the window fields.
  e.Watch = 0;
  EXPECT_EQ(entryValuesText(e), "{Editor C:/Tools/editor.exe true  []  [-a -b]   [] -7}");
  EXPECT_EQ(rectFieldsText(100, -50, 900, 650), "{Left:100 Top:-50 Right:900 Bottom:650}");
  EXPECT_EQ(handleListText({133246, 66874}), "[133246 66874]");
  EXPECT_EQ(handleListText({}), "[]");
  EXPECT_EQ(addressText(reinterpret_cast<const void*>(0xc000123abcULL)), "0xc000123abc");
}

TEST(ValueForms, AnySetWindowFieldBringsAllFiveAfterTheOthers) {
  Entry e;
  e.Name = "Updater";
  e.WindowTitle = "*Update*";
  e.WaitWindow = 10000;
  EXPECT_EQ(entryFieldsText(e),
            "{Name:Updater Path: Disabled:false Procname: Procs:[] ProcsAction: Flags:[] Workdir: "
            "Action: ActionParams:[] ActionDelay:0 WindowTitle:*Update* WindowClass: "
            "WaitWindow:10000 Watch:0 Children:false}");
  // The double space after *Update* holds the place of the empty WindowClass.
  EXPECT_EQ(entryValuesText(e), "{Updater  false  []  []   [] 0 *Update*  10000 0 false}");

  // Each window field alone is enough.
  const std::pair<void (*)(Entry&), const char*> singles[] = {
      {[](Entry& x) { x.WindowTitle = "T"; }, "T  0 0 false}"},
      {[](Entry& x) { x.WindowClass = "C"; }, " C 0 0 false}"},
      {[](Entry& x) { x.WaitWindow = -1; }, "  -1 0 false}"},
      {[](Entry& x) { x.Watch = 5; }, "  0 5 false}"},
      {[](Entry& x) { x.Children = true; }, "  0 0 true}"},
  };
  for (const auto& [set, tail] : singles) {
    // A fresh entry for each row keeps the fields apart; with a shared one, the title set by the
    // first row would bring out the window fields for all later rows. The fixed beginning of the
    // expected text is an entry with nothing set, up to ActionDelay. WaitWindow counts as set even
    // at -1, so the test is for a value other than the default, not for a positive one.
    Entry single;
    set(single);
    EXPECT_EQ(entryValuesText(single), std::string("{  false  []  []   [] 0 ") + tail);
  }
}

TEST(LogLine, HeaderPrefixesAndLineEnds) {
  // The last number is microseconds and is padded to six digits, so 5043 prints as .005043.
  const TimeOfDay t{4, 3, 7, 5043};
  EXPECT_EQ(formatLogLine("", t, "/src/startlets/main.cpp", 59, "", "Parsing"),
            "04:03:07.005043 main.cpp:59: Parsing\n");
  // The first argument goes before the time and the fifth between header and message. A message
  // that already ends in a newline gets no second one.
  EXPECT_EQ(formatLogLine("\x1b[0;101mERROR:\x1b[0m ", t, "main.cpp", 5, "", "Bad\n"),
            "\x1b[0;101mERROR:\x1b[0m 04:03:07.005043 main.cpp:5: Bad\n");
  // A newline inside the message stays as it is, so one log entry can span two lines of output.
  // Folders are cut from the source path.
  EXPECT_EQ(formatLogLine("", t, "a/b/startlet.cpp", 29, "\x1b[1mEd\x1b[0m: ", "two\nlines"),
            "04:03:07.005043 startlet.cpp:29: \x1b[1mEd\x1b[0m: two\nlines\n");
  EXPECT_EQ(formatLogLine("", TimeOfDay{23, 59, 59, 999999}, "x.cpp", 1, "", ""),
            "23:59:59.999999 x.cpp:1: \n");
}

// The tests' header parser reads back what the formatter writes, whatever
// the source file's name, and refuses what is not a whole header.
TEST(LogLine, TestParserReadsBackFormattedLinesAndRefusesBrokenOnes) {
  const TimeOfDay t{4, 3, 7, 5043};
  for (const char* file : {"driver.cpp", "main_win32.cpp", "Win32Desktop2.v1.cpp", "x-y.hpp"}) {
    std::string line =
        formatLogLine(kErrorPrefix, t, std::string("C:/src/") + file, 12, "", "m: x");
    // The parser takes a line without its end, as std::getline would deliver it, so the newline
    // added by the formatter has to go first.
    line.pop_back();
    const auto parts = testing::parseLogLine(line);
    ASSERT_TRUE(parts) << line;
    EXPECT_TRUE(parts->error);
    EXPECT_EQ(parts->time, "04:03:07.005043");
    EXPECT_EQ(parts->file, file);
    EXPECT_EQ(parts->line, 12u);
    // The colon inside the message checks that the parser ends the header at the line number and
    // not at a later colon.
    EXPECT_EQ(parts->message, "m: x");
  }
  EXPECT_EQ(testing::parseLogLine("04:03:07.005043 a.cpp:1: ")->message, "");
  // Each text breaks one rule of the header, among them a one-digit hour, five digits of
  // microseconds, no line number, an empty file name, a folder in the name, no space before the
  // message, and an error prefix that is cut off or lacks its closing colour code.
  for (const char* broken :
       {"", "04:03:07.005043", "4:03:07.005043 a.cpp:1: m", "04:03:07.00504 a.cpp:1: m",
        "04:03:07.005043 a.cpp: m", "04:03:07.005043 :1: m", "04:03:07.005043 a/b.cpp:1: m",
        "04:03:07.005043 a.cpp:1:m", "ess: 04:03:07.005043 a.cpp:1: m",
        "\x1b[0;101mERROR: 04:03:07.005043 a.cpp:1: m"}) {
    EXPECT_FALSE(testing::parseLogLine(broken)) << broken;
  }
  // A line written after a hole in the file starts with NUL bytes.
  EXPECT_FALSE(testing::parseLogLine(std::string(3, '\0') + "04:03:07.005043 a.cpp:1: m"));
}

TEST(LogChannel, WritesEachLineWholeToEveryDestinationEvenAfterARefusal) {
  testing::FixedClock clock;
  testing::MemorySink refusing, file;
  refusing.refuse = true;
  // The refusing sink comes first in the list, so the test fails if the channel stops at the first
  // destination that does not take the line.
  LogChannel channel(clock, "", "", {&refusing, &file});
  // The header must name the line of the print call, so this statement has to stay directly above
  // it; even a blank line between them makes the expected number wrong.
  const unsigned line = __LINE__ + 1;
  channel.print("hello");
  EXPECT_EQ(file.text(), "14:03:07.125043 text_test.cpp:" + std::to_string(line) + ": hello\n");
  // The count is per printed line, not per destination: two sinks and one refusal still make 1.
  EXPECT_EQ(channel.lineCount(), 1u);
}

// A destination without a lock for whole lines, as a plain file handle is:
// it stores a line in pieces and gives the processor away between them, so
// that only the channel's lock can keep lines whole and in one order. It
// counts the writes that overlapped another one.
class PiecewiseSink : public LogSink {
 public:
  bool write(std::string_view bytes) override {
    // fetch_add returns the value before the addition, so anything but 0 means that another write
    // is still between its first and last piece.
    if (writers_.fetch_add(1) != 0) overlaps_.fetch_add(1);
    // The concurrent messages end in 100 x characters, which alone touch at least seven pieces of
    // 16 bytes. That leaves many points inside one line where another thread could cut in.
    constexpr std::size_t kPiece = 16;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
      {
        std::lock_guard<std::mutex> guard(pieceLock_);  // the string's safety, not the line's
        text_.append(bytes.substr(at, kPiece));
      }
      // The yield comes after the guard's block has ended. With pieceLock_ still held, another
      // writer could not slip a piece in here, and the sink would hide the mixing it is meant to
      // reveal.
      std::this_thread::yield();
    }
    // Leaves the count only after the last piece, so that the whole write is covered by the
    // overlap check.
    writers_.fetch_sub(1);
    return true;
  }
  std::string text() {
    std::lock_guard<std::mutex> guard(pieceLock_);
    return text_;
  }
  int overlaps() const { return overlaps_.load(); }

 private:
  // Atomic because these counters must stay correct in the very case they detect, when several
  // threads are inside write at once.
  std::atomic<int> writers_{0};
  std::atomic<int> overlaps_{0};
  std::mutex pieceLock_;
  std::string text_;
};

// `threads` threads each print `perThread` distinct messages on `channel`.
void printFromManyThreads(LogChannel& channel, int threads, int perThread) {
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    // t is captured by value, since the loop goes on changing it while the thread runs. The
    // channel can be captured by reference because the threads are joined before this function
    // returns.
    running.emplace_back([&channel, t, perThread] {
      for (int i = 0; i < perThread; ++i) {
        // The thread and line numbers make each message of a run unique, which lets a caller
        // recognise lost and repeated lines.
        channel.print(concat("thread ", t, " line ", i, " ", std::string(100, 'x')));
      }
    });
  }
  // After the joins all lines have been printed, so callers can read sinks and counts right away.
  // Destroying a thread that is still joinable would end the program.
  for (auto& thread : running) thread.join();
}

TEST(LogChannel, ConcurrentLinesNeverMix) {
  testing::FixedClock clock;
  PiecewiseSink sink;
  LogChannel channel(clock, "", "P: ", {&sink});
  printFromManyThreads(channel, 8, 100);
  // Checked apart from the text, because overlapping writes might still happen to leave readable
  // lines.
  EXPECT_EQ(sink.overlaps(), 0);
  std::set<std::string> seen;
  std::istringstream in(sink.text());
  for (std::string line; std::getline(in, line);) {
    const auto parts = testing::parseLogLine(line);
    ASSERT_TRUE(parts) << line;
    ASSERT_EQ(parts->message.rfind("P: thread ", 0), 0u) << line;
    // The last 101 characters are the space and the 100 x characters; a line that lost its tail or
    // took in a piece of another one fails here or in the header check above.
    EXPECT_EQ(parts->message.substr(parts->message.size() - 101), " " + std::string(100, 'x'));
    EXPECT_TRUE(seen.insert(parts->message).second) << "twice: " << line;
  }
  // 8 threads with 100 messages each. The set proves that no message is missing, and the insert
  // above that none came twice.
  EXPECT_EQ(seen.size(), 800u);
  EXPECT_EQ(channel.lineCount(), 800u);
}

// Each destination keeps lines whole by itself here: what the channel's lock
// adds is one order of lines for all its destinations.
TEST(LogChannel, EveryDestinationGetsTheLinesInTheSameOrder) {
  testing::FixedClock clock;
  testing::MemorySink console, file;
  LogChannel channel(clock, "", "", {&console, &file});
  printFromManyThreads(channel, 8, 200);
  const std::string written = console.text();
  // 8 times 200 lines. The messages contain no newline of their own, so counting newlines counts
  // lines.
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1600);
  // Comparing inside EXPECT_TRUE keeps a failure from printing both texts of 1600 lines.
  EXPECT_TRUE(written == file.text()) << "the two destinations got the lines in different orders";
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
  // A digit must be ASCII: the Arabic-Indic one is refused, and its two bytes appear escaped in
  // the message. Spaces, underscores and base prefixes are not skipped or interpreted either.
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
    // error() is read only once the parse is known to have failed.
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error().message, message);
  }
}

TEST(ParseDecimalInt64, TheSignsAreTheOnlyDifferenceBetweenTheGrammars) {
  using Status = ParsedInt64::Status;
  // One row holds the expected status for both sign rules but a single value, since a text
  // accepted by both must give the same number.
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
    // Each result is guarded by its own expected status, because "+12" has a value under one rule
    // and none under the other.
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
  // A minimum of 0 is allowed and adds no padding, and the largest value needs all 16 digits
  // whatever the minimum says.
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
  // Both orders are tried, so that folding has to work on the pattern as well as on the text.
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
  // Folding maps one character to one character, so ß cannot become SS, and i folds to I, not to
  // the dotted İ.
  for (const auto& [a, b] : different) EXPECT_FALSE(wildcardMatch(a, b)) << a << " " << b;
  // An upper-case form is its own upper-case form, across the whole range.
  std::vector<unsigned> notFixed;
  // The limit is one past U+10FFFF, the last code point. Were a result to change again when
  // folded, a character and its own upper-case form would not compare as equal.
  for (char32_t c = 0; c < 0x110000; ++c) {
    const char32_t upper = simpleUpper(c);
    if (upper != c && simpleUpper(upper) != upper) notFixed.push_back(c);
  }
  // Comparing with an empty list makes a failure print the offending code points.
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
  // The replacement character is three bytes in UTF-8, so three question marks would match if the
  // matcher counted bytes.
  EXPECT_FALSE(wildcardMatch("a???b", title));
  auto decoded = decodeStartlets(R"({"entries":[{"windowtitle":"a\ud800b"}]})");
  ASSERT_TRUE(decoded) << decoded.error().message;
  // The decoded title serves as the pattern here; it matches because both routes turn the lone
  // surrogate into the same character.
  EXPECT_TRUE(wildcardMatch(decoded.value().Entries->at(0).WindowTitle, title));
}

}  // namespace
}  // namespace startlets

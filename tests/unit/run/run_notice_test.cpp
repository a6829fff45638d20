/*
 * Checks how the outcome of a run becomes a notice: whether one is due, its title and its text.
 * runNotice decides this from the NotifyWhen setting, the RunReport and the count of errors, and
 * returns an empty optional when there is nothing to show. The remaining tests cover two helpers:
 * shortenedText, which limits a text by bytes without splitting a character, and parseNotifyWhen,
 * which reads the setting.
 */
#include "startlets/run/run_notice.hpp"

#include <gtest/gtest.h>

#include <string>

namespace startlets::testing {
namespace {

// Lines and entries are counted apart: three error lines from "VPN" and "Mail" make "2 of 7
// entries had errors". With no entry named, the title gives the number of lines instead. The first
// error becomes the notice's text.
ErrorTally::Count errors(std::uint64_t lines, std::set<std::string> entries, std::string first) {
  return ErrorTally::Count{lines, std::move(entries), std::move(first)};
}

// The notice's title for each kind of run, and none where none is due.
TEST(RunNotice, TitleSaysHowTheRunWent) {
  // The fields are the exit status, whether the runners were reached, the number of entries and
  // the closing summary line. A false second field gives the title "the configuration was not
  // run".
  const RunReport clean{0, true, 7, "Finished in 1.00 seconds: 7 entries"};
  const RunReport failed{4, true, 7, "Finished in 1.00 seconds: 7 entries; 3 errors"};
  // With errors counted, the text is the first of them; with none, it is the run's summary line.
  // The last case has no counted error and is still due a notice, because lines are missing from
  // main.log.
  const struct {
    const char* name;
    NotifyWhen when;
    RunReport run;
    ErrorTally::Count count;
    std::string title;  // "" when no notice
    std::string text;
  } cases[] = {
      {"clean", NotifyWhen::errors, clean, {}, "", ""},
      {"clean, always",
       NotifyWhen::always,
       clean,
       {},
       "startlets: 7 entries, no errors",
       clean.summaryLine},
      {"entries with errors", NotifyWhen::errors, failed,
       errors(3, {"VPN", "Mail"}, "VPN: Error starting process: gone"),
       "startlets: 2 of 7 entries had errors", "VPN: Error starting process: gone"},
      {"never", NotifyWhen::never, failed, errors(1, {"VPN"}, "VPN: x"), "", ""},
      {"errors of no entry", NotifyWhen::errors, failed, errors(1, {}, "Error building map"),
       "startlets: the run had 1 error", "Error building map"},
      {"stopped before the runners", NotifyWhen::errors, RunReport{3, false, 0, ""},
       errors(1, {}, "Error parsing startlets file: x at line 1, column 2"),
       "startlets: the configuration was not run",
       "Error parsing startlets file: x at line 1, column 2"},
      {"main.log lost lines",
       NotifyWhen::errors,
       RunReport{4, true, 1, "Finished; 2 lines missing from main.log"},
       {},
       "startlets: main.log is missing lines",
       "Finished; 2 lines missing from main.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto notice = runNotice(c.when, c.run, c.count);
    ASSERT_EQ(notice.has_value(), !c.title.empty());
    // The cases without a notice end here, before the optional is read.
    if (!notice) continue;
    EXPECT_EQ(notice->title, c.title);
    EXPECT_EQ(notice->text, c.text);
  }
}

// A long text is cut at a character's boundary, never inside one.
TEST(RunNotice, ShortenedTextKeepsWholeCharacters) {
  EXPECT_EQ(shortenedText("short", 10), "short");
  // The limit includes the three dots: 11 bytes against a limit of 10 leave 7 for the text.
  EXPECT_EQ(shortenedText("abcdefghijk", 10), "abcdefg...");
  // "é" is two bytes: the cut at byte 7 would split the one at bytes 6-7.
  EXPECT_EQ(shortenedText("abcdeféghij", 10), "abcdef...");
  // A limit smaller than the dots still gives all three of them, so here the result is longer than
  // the limit.
  EXPECT_EQ(shortenedText("abcdef", 2), "...");
}

TEST(RunNotice, NotifyValuesIgnoreCaseAndNameTheChoices) {
  EXPECT_EQ(parseNotifyWhen("ALWAYS").value(), NotifyWhen::always);
  EXPECT_EQ(parseNotifyWhen("never").value(), NotifyWhen::never);
  EXPECT_EQ(parseNotifyWhen("Errors").value(), NotifyWhen::errors);
  EXPECT_EQ(parseNotifyWhen("").error().message,
            "\"\" is not one of \"errors\", \"always\" and \"never\"");
}

}  // namespace
}  // namespace startlets::testing

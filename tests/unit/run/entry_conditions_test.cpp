/*
 * Checks an entry's day and power conditions at three levels: reading them with conditionsOf,
 * deciding with notRunningBecause, and their effect in a whole run and in --check. The first two
 * tests fill an Entry by hand, so no JSON is decoded there. The third configures a fake desktop,
 * runs it, and then checks the same configuration on the same desktop. A condition that does not
 * hold comes back as a reason text, and that text reappears in the run's yellow line and in the
 * report.
 */
#include "startlets/run/entry_conditions.hpp"

#include <gtest/gtest.h>

#include "run_harness.hpp"

namespace startlets::testing {
namespace {

// Day names match without regard to case, but only in their three-letter form: "FRI" passes,
// "sunday" does not. A missing list is valid while an empty one is an error, so the two must stay
// distinct.
TEST(EntryConditions, DaysAndPowerAreCheckedAndNameTheFault) {
  const struct {
    OptionalList days;
    std::string power;
    const char* error;  // nullptr: valid
  } cases[] = {
      {std::vector<std::string>{"Mon", "FRI", "sun"}, "ac", nullptr},
      {std::nullopt, "Battery", nullptr},
      {std::vector<std::string>{}, "", "days lists no day: give at least one, or leave it out"},
      {std::vector<std::string>{"mon", "sunday"}, "",
       "days 'sunday' is not one of mon, tue, wed, thu, fri, sat and sun"},
      {std::nullopt, "mains", "power 'mains' is not ac or battery"},
  };
  for (const auto& c : cases) {
    Entry entry;
    entry.Days = c.days;
    entry.Power = c.power;
    const auto conditions = conditionsOf(entry);
    ASSERT_EQ(conditions.ok(), c.error == nullptr) << c.power;
    if (c.error) {
      EXPECT_EQ(conditions.error().message, c.error);
    }
  }
}

TEST(EntryConditions, AnEntryRunsOnItsDaysAndItsPower) {
  Entry entry;
  entry.Days = std::vector<std::string>{"mon", "fri"};
  entry.Power = "ac";
  const EntryConditions conditions = conditionsOf(entry).value();
  // The weekday counts from 0 for Sunday, so 1 is Monday, 5 Friday and 6 Saturday.
  const struct {
    RunMoment moment;
    std::optional<std::string> why;
  } cases[] = {
      {{1, PowerSource::ac}, std::nullopt},
      {{5, PowerSource::unknown}, std::nullopt},  // the power cannot be told: it runs
      {{6, PowerSource::ac}, "not for today (sat)"},
      {{0, PowerSource::battery}, "not for today (sun)"},
      {{1, PowerSource::battery}, "not on battery power"},
  };
  // On Sunday on battery both conditions fail, yet only the day is named: the day is tested before
  // the power.
  for (const auto& c : cases) EXPECT_EQ(notRunningBecause(conditions, c.moment), c.why);
  Entry battery;
  battery.Power = "battery";
  EXPECT_EQ(notRunningBecause(conditionsOf(battery).value(), {std::nullopt, PowerSource::ac}),
            "not on AC power");
}

// In a run, an entry that is not for today or not for this power is skipped
// with its line, counted as skipped, and ready for the entries after it;
// --check says the same.
TEST(EntryConditions, ARunSkipsAnEntryNotForNowAndOthersDoNotWaitForIt) {
  FakeDesktop desktop;
  // Saturday on battery: Weekdays fails by its day and Plugged by its power, while W meets both of
  // its conditions. W's editor.exe is in the process list, so nothing needs to be started.
  desktop.weekday = 6;
  desktop.power = PowerSource::battery;
  desktop.processes = {processEntry(4312, 4, u"editor.exe")};
  configure(desktop, R"({"entries":[
      {"name":"Weekdays","path":"C:/e.exe","days":["mon","tue","wed","thu","fri"]},
      {"name":"Plugged","path":"C:/e.exe","power":"ac"},
      {"name":"W","path":"C:/e.exe","procname":"editor.exe","days":["sat"],"power":"battery",
       "after":["Weekdays","Plugged"]}]})",
            {"C:/e.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, 0) << run.out;
  const auto lines = run.outLines();
  const std::string kY = "\x1b[1;93m", kR = "\x1b[0m";
  EXPECT_TRUE(contains(lines, kY +
                                  "Startlet not for today (sat): {Name:Weekdays Path:C:/e.exe "
                                  "Disabled:false Procname: Procs:[] ProcsAction: Flags:[] "
                                  "Workdir: Action: ActionParams:[] ActionDelay:0 "
                                  "Days:[mon tue wed thu fri]}" +
                                  kR))
      << run.out;
  EXPECT_TRUE(contains(lines, kY +
                                  "Startlet not on battery power: {Name:Plugged Path:C:/e.exe "
                                  "Disabled:false Procname: Procs:[] ProcsAction: Flags:[] "
                                  "Workdir: Action: ActionParams:[] ActionDelay:0 Power:ac}" +
                                  kR));
  EXPECT_TRUE(contains(entryLines(run, "W"), "'Weekdays' does not run now; not waiting for it"));
  // Skipping is no error: the two skipped entries have their own count, and the status stays 0.
  EXPECT_EQ(lines.back(),
            "Finished in 0.00 seconds: 3 entries, 0 started, 1 already running, 0 disabled, 2 "
            "skipped, 0 failed to start; 0 errors");

  const CheckOutput check = checkConfiguration(desktop);
  EXPECT_NE(check.report.find("Entry 1 'Weekdays': not for today (sat)\n"), std::string::npos)
      << check.report;
  EXPECT_NE(check.report.find("Entry 2 'Plugged': not on battery power\n"), std::string::npos);
  // Conditions that hold are reported too, each with the present state it was compared with.
  EXPECT_NE(check.report.find("    on days [sat]: today, sat, is one\n"
                              "    on battery power: it is\n"),
            std::string::npos)
      << check.report;
}

}  // namespace
}  // namespace startlets::testing

// The real startlets.exe under the test bed: progress lines, the line form
// with local time, "main.log", and every start-up and driver failure with
// its exit status.
#include "e2e_harness.hpp"

namespace startlets::e2e {
namespace {

// With no entries the run still goes through all its stages, so this fixes the full list of
// progress lines, their order and their form, on the standard output and in main.log alike.
TEST(StartupE2e, EmptyConfigurationPrintsProgressLinesInLocalTime) {
  Scratch dir;
  writeWhole(dir / "startlets.json", "{\"entries\":[]}");
  // The clock is read before and after the run because the minute may change in between; the time
  // shown may match either reading.
  SYSTEMTIME before;
  GetSystemTime(&before);
  // A zone half an hour off UTC: printing UTC instead of local time shows.
  Output run = runStartlets(dir.path(), {"TZ=IST-5:30"});
  SYSTEMTIME after;
  GetSystemTime(&after);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> outMessages = messages(run.out);
  ASSERT_EQ(outMessages.size(), 5u) << run.out;
  // The summary's time is the run's own; only its form is fixed.
  const std::string summary = outMessages.back();
  EXPECT_EQ(summary.rfind("Finished in ", 0), 0u) << summary;
  EXPECT_NE(summary.find(" seconds: 0 entries, 0 started, 0 already running, 0 disabled, 0 "
                         "failed to start; 0 errors"),
            std::string::npos)
      << summary;
  const std::vector<std::string> expected{"Parsing startlets: {\"entries\":[]}",
                                          "Validating paths of startlets", "Building process map",
                                          "Processing startlets", summary};
  EXPECT_EQ(outMessages, expected);
  EXPECT_EQ(messages(run.log), expected);
  // Here the whole lines are compared, with their times, and not just the messages.
  EXPECT_EQ(run.out, run.log);
  for (const std::string& line : splitLines(run.out)) {
    const auto parts = testing::parseLogLine(line);
    ASSERT_TRUE(parts) << line;
    EXPECT_EQ(parts->file, "driver.cpp") << line;
    EXPECT_FALSE(parts->error) << line;
  }
  // Local time of day = UTC + 5:30.
  auto local = [](const SYSTEMTIME& t) {
    // 330 is the zone's offset in minutes, and the remainder carries the time past midnight: 20:45
    // UTC is 1245, plus 330 is 1575, less 1440 is 135, which is 02:15.
    const int minutes = (t.wHour * 60 + t.wMinute + 330) % (24 * 60);
    char text[6];
    std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
    return std::string(text);
  };
  // A line begins with its time, so the first five characters are the hour and the minute.
  const std::string shown = run.out.substr(0, 5);
  EXPECT_TRUE(shown == local(before) || shown == local(after)) << shown;
}

// Neither folder holds a configuration. Without the variable the default name startlets.json must
// stand in the error; with an empty variable just the common start of the message is checked.
TEST(StartupE2e, MissingConfigurationAndEmptyPathVariableExitThree) {
  for (const bool emptyVariable : {false, true}) {
    Scratch dir;
    Output run = emptyVariable ? runStartlets(dir.path(), {"STARTLETS_PATH="})
                               : runStartlets(dir.path(), {}, {"STARTLETS_PATH"});
    EXPECT_EQ(run.status, 3) << emptyVariable;
    const auto errors = splitLines(run.err);
    ASSERT_EQ(errors.size(), 1u) << run.err;
    EXPECT_EQ(errors[0].rfind(kError, 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(": Error reading startlets file: open "), std::string::npos)
        << errors[0];
    if (!emptyVariable) {
      EXPECT_NE(errors[0].find("open startlets.json: "), std::string::npos);
    }
    // The same line, time included, ends the standard output and the log: an error goes to all
    // three places, and nothing follows it.
    EXPECT_EQ(splitLines(run.out).back(), errors[0]);
    EXPECT_EQ(splitLines(run.log).back(), errors[0]);
  }
}

// The folder has no startlets.json, so success shows that the variable's file was read. A JSON
// null counts as a configuration without entries.
TEST(StartupE2e, ConfigurationNamedByVariable) {
  Scratch dir;
  writeWhole(dir / "other.json", "null");
  Output run = runStartlets(dir.path(), {"STARTLETS_PATH=" + (dir / "other.json")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(hasMessage(run.out, "Parsing startlets: null"));
}

TEST(StartupE2e, ConfigurationThatIsNotARegularFileIsAReadErrorSayingWhatItIs) {
  Scratch dir;
  // A pipe whose other end never writes: a read from it would wait forever.
  const std::string pipe = "\\\\.\\pipe\\startlets-e2e-" + std::to_string(GetCurrentProcessId()) +
                           "-" + std::to_string(GetTickCount());
  // The server end has to stay open for the whole test, as the pipe's name exists no longer than
  // its handle.
  OwnedHandle server(CreateNamedPipeW(widen(pipe).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0,
                                      0, 0, nullptr));
  ASSERT_TRUE(server.valid()) << win32::systemMessage(GetLastError());
  const std::pair<std::string, std::string> cases[] = {
      {dir.path(), "is a directory"},
      {"NUL", "not a regular file (a device)"},
      {pipe, "not a regular file (a pipe)"},
  };
  for (const auto& [path, what] : cases) {
    Output run = runStartlets(dir.path(), {"STARTLETS_PATH=" + path});
    EXPECT_EQ(run.status, 3) << path;
    const std::vector<std::string> expected{kError + "Error reading startlets file: open " + path +
                                            ": " + what};
    std::vector<std::string> errors;
    for (const std::string& line : splitLines(run.err)) {
      // The error mark is put back in front of the message when the line began with it, so the
      // comparison also fails for a line that is not marked as an error.
      errors.push_back((line.rfind(kError, 0) == 0 ? kError : "") + messageOf(line));
    }
    EXPECT_EQ(errors, expected);
  }
}

TEST(StartupE2e, DecodingFailuresGiveOneErrorLineAndNothingStarts) {
  // The string with a NUL needs its length given, or it would end before its first byte. Of 10001
  // opening brackets the last is the first one too deep, hence column 10001. In the last case
  // column 28 is the opening quote of "500", just after the colon in column 27.
  const std::pair<std::string, std::string> cases[] = {
      {"\xef\xbb\xbf{}",
       "invalid character '\\ufeff' looking for beginning of value at line 1, column 1"},
      {"", "unexpected end of input at line 1, column 1"},
      {std::string("\x00\x01\xff", 3),
       "invalid character '\\x00' looking for beginning of value at line 1, column 1"},
      {std::string(10001, '[') + std::string(10001, ']'),
       "invalid character '[' exceeding the maximum nesting depth of 10000 at line 1, column "
       "10001"},
      {R"({"entries":[{"actiondelay":"500"}]})",
       "cannot decode string into field entries.actiondelay of type int64 at line 1, column 28"},
  };
  for (const auto& [json, error] : cases) {
    Scratch dir;
    writeWhole(dir / "startlets.json", json);
    Output run = runStartlets(dir.path());
    EXPECT_EQ(run.status, 3) << error;
    const auto errors = splitLines(run.err);
    ASSERT_EQ(errors.size(), 1u) << run.err;
    EXPECT_NE(errors[0].find(": Error parsing startlets file: " + error), std::string::npos)
        << errors[0];
    // Decoding comes before the path check, so the progress line of that check must not appear.
    EXPECT_EQ(run.out.find("Validating paths"), std::string::npos);
  }
}

// The block around the first half closes the exclusive handle before the file is written again;
// while it is open, no other open of the file succeeds.
TEST(StartupE2e, LockedAndVeryLargeConfigurationsNeitherCrashNorHang) {
  Scratch dir;
  writeWhole(dir / "startlets.json", "{}");
  {
    // Opened by another program without any sharing: the read fails cleanly.
    OwnedHandle locked(CreateFileW(widen(dir / "startlets.json").c_str(), GENERIC_READ, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(locked.valid());
    Output run = runStartlets(dir.path());
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("Error reading startlets file: open startlets.json: "),
              std::string::npos)
        << run.err;
  }
  // 16 << 20 is 16777216 characters, or 16 MiB.
  const std::string padding(16 << 20, 'p');
  writeWhole(dir / "startlets.json", "{\"entries\":[],\"padding\":\"" + padding + "\"}\n");
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  // The text from the padding to the file's final newline must be in the log: the echo of the
  // configuration is not cut short. The unknown key "padding" is no error.
  EXPECT_NE(run.log.find(padding + "\"}\n"), std::string::npos);
  EXPECT_TRUE(hasMessage(run.out, "Processing startlets"));
}

// The outer object and 9999 arrays make 10000 levels, just the maximum that the decoding error
// names. The brackets belong to a key that the configuration does not know, but they are still
// parsed.
TEST(StartupE2e, DeepButAllowedNestingDecodes) {
  Scratch dir;
  writeWhole(dir / "startlets.json",
             "{\"x\":" + std::string(9999, '[') + std::string(9999, ']') + ",\"entries\":[]}");
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST(StartupE2e, PathCheckStopsTheRunEvenForDisabledEntries) {
  Scratch dir;
  writeWhole(dir / "startlets.json",
             R"({"entries":[{"name":"Off","path":"C:/no/such/dir/../app.exe","disabled":true}]})");
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 3);
  // The path appears without its "dir/..": it is shortened before the file is looked up.
  EXPECT_NE(run.err.find("Error checking path: stat C:/no/such/app.exe: "), std::string::npos)
      << run.err;
  // The check comes before the entries are processed, so the run never gets as far as reporting
  // the entry as disabled.
  EXPECT_EQ(run.out.find("Startlet disabled"), std::string::npos);
}

TEST(StartupE2e, LogFileThatCannotBeCreatedExitsOneBeforeReading) {
  Scratch dir;
  // A folder of that name keeps the log file from being created.
  CreateDirectoryW(widen(dir / "main.log").c_str(), nullptr);
  // The configuration is missing too, which alone would give status 3. Status 1 therefore shows
  // that the log is opened first.
  Output run = runStartlets(dir.path(), {"STARTLETS_PATH=" + (dir / "missing.json")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  const auto lines = splitLines(run.err);
  ASSERT_EQ(lines.size(), 1u) << run.err;
  const auto parts = testing::parseLogLine(lines[0]);
  ASSERT_TRUE(parts) << lines[0];
  EXPECT_FALSE(parts->error);  // the error channel does not exist yet
  EXPECT_EQ(parts->file, "main_win32.cpp");
  EXPECT_EQ(parts->message.rfind("Error creating log file: open main.log: ", 0), 0u) << lines[0];
  // Some reason must follow the last colon; its wording is the system's and is not checked.
  EXPECT_GT(parts->message.size(), std::string("Error creating log file: open main.log: ").size());
}

TEST(StartupE2e, LogFileIsEmptiedAtStart) {
  Scratch dir;
  // The old log is far longer than the new one, so writing over its beginning without emptying it
  // would leave a tail of this letter.
  writeWhole(dir / "main.log", std::string(5000, 'o'));
  writeWhole(dir / "startlets.json", "{}");
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0);
  // Eleven of the letter in a row do not occur in the run's own lines, so finding them would mean
  // old text.
  EXPECT_EQ(run.log.find('o' + std::string(10, 'o')), std::string::npos);
  EXPECT_EQ(messages(run.log).size(), 5u);  // four progress lines and the summary
}

}  // namespace
}  // namespace startlets::e2e

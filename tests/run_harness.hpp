// Runs the driver against the in-memory desktop and gives the output back as
// lines with their time and source headers removed, so tests compare exact
// message texts.
#pragma once

#include <algorithm>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fake_desktop.hpp"
#include "log_text.hpp"
#include "startlets/commands/check_report.hpp"
#include "startlets/run/driver.hpp"

namespace startlets::testing {

// Splits at line ends and drops the header "HH:MM:SS.ffffff file:line: "
// from each line; the error badge stays.
inline std::vector<std::string> messages(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto parts = parseLogLine(line);
    out.push_back(parts ? (parts->error ? kError : "") + parts->message : line);
  }
  return out;
}

// Removes an entry log's coloured name prefix: "<colour>Name<reset>: ".
inline std::string withoutEntryPrefix(const std::string& line, const std::string& name) {
  static const std::regex prefix(R"(^\x1b\[1;4;38;5;\d+m)");
  std::string rest = std::regex_replace(line, prefix, "");
  const std::string tail = name + "\x1b[0m: ";
  return rest.rfind(tail, 0) == 0 ? rest.substr(tail.size()) : line;
}

struct RunOutput {
  int status = -1;
  std::string out, err, logFile;
  std::vector<std::string> outLines() const { return messages(out); }
  std::vector<std::string> errLines() const { return messages(err); }
  std::vector<std::string> logLines() const { return messages(logFile); }
};

// The runner's own lines for entry `name`, prefix removed, in order.
inline std::vector<std::string> entryLines(const RunOutput& run, const std::string& name) {
  std::vector<std::string> out;
  const std::string tail = name + "\x1b[0m: ";
  for (const std::string& line : run.outLines()) {
    if (line.rfind("\x1b[1;4;38;5;", 0) == 0 && line.find(tail) != std::string::npos) {
      out.push_back(withoutEntryPrefix(line, name));
    }
  }
  return out;
}

inline bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline RunOutput runStartlets(FakeDesktop& desktop) {
  FixedClock clock;
  MemorySink out, err, file;
  LogChannel general(clock, "", "", {&out, &file});
  LogChannel error(clock, std::string(kErrorPrefix), "", {&file, &err, &out});
  RunnerServices services{desktop, clock, Logs{general, error}, {&out}};
  RunOutput run;
  run.status = runDriver(services, configurationPath(desktop));
  run.out = out.text();
  run.err = err.text();
  run.logFile = file.text();
  return run;
}

// What --check printed: its exit status, the report and the error channel.
struct CheckOutput {
  int status;
  std::string report, err;
};

inline CheckOutput checkConfiguration(FakeDesktop& desktop,
                                      std::optional<std::string> registration = {}) {
  FixedClock clock;
  MemorySink out, err;
  LogChannel general(clock, "", "", {&err});
  LogChannel error(clock, std::string(kErrorPrefix), "", {&err});
  RunnerServices services{desktop, clock, Logs{general, error}, {&out}};
  const int status = runCheck(services, "startlets.json", out, registration);
  return {status, out.text(), err.text()};
}

// A desktop whose configuration file holds `json` and whose program paths
// in `existing` exist as files.
inline void configure(FakeDesktop& desktop, const std::string& json,
                      const std::vector<std::string>& existing = {}) {
  desktop.fileContents["startlets.json"] = json;
  desktop.files["."] = FileKind::directory;
  for (const std::string& path : existing) desktop.files[path] = FileKind::file;
}

}  // namespace startlets::testing

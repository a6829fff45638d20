// Runs one of the programs under test with command-line arguments, for the
// tests of the options, the windowless program and the logon registration.
#pragma once

#include "e2e_harness.hpp"
#include "startlets/launch/command_line.hpp"

namespace startlets::e2e {

// Runs `exe` with `arguments` (each quoted as needed) in `workdir`, output to
// files in `workdir`, and waits for it (60 s at most). "main.log" is read from
// `workdir` too.
inline Output runProgram(const std::string& exe, const std::vector<std::string>& arguments,
                         const std::string& workdir, const std::vector<std::string>& extraEnv = {},
                         const std::vector<std::string>& removedEnv = {}) {
  std::string commandLine;
  for (const std::string& argument : arguments) {
    if (!commandLine.empty()) commandLine += ' ';
    commandLine += quoteArgument(argument);
  }
  return runAndCollect(exe, commandLine, workdir, extraEnv, removedEnv);
}

// `path` made absolute and cleaned of "." and ".." elements.
inline std::string fullPath(const std::string& path) {
  auto full = win32::fullPath("find", widen(path));
  EXPECT_TRUE(full.ok()) << full.error().message;
  return full ? narrow(full.value()) : path;
}

}  // namespace startlets::e2e

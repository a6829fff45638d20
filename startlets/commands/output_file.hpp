// --output FILE of --import and --capture: where the bytes go before the
// file is complete, and how a failed write is told. The system calls that
// write it are in win32/whole_file_win32.
#pragma once

#include <optional>
#include <string>

namespace startlets {

// Why the file was not written.
struct FileWriteFailure {
  // The file exists (or appeared meanwhile) and was not to be replaced.
  bool targetExists = false;
  std::string target;   // its full path
  std::string message;  // otherwise: "write FILE: <what the system said>"
};

// The temporary file the bytes go to first: beside the target, so that the
// rename that completes the write stays in one folder and the target never
// holds part of the bytes; named after the target and this process, so that
// two writers of the same target do not meet. nullopt when `fullTarget`
// ends in a separator (it names a folder, not a file).
std::optional<std::string> temporaryPathFor(const std::string& fullTarget, unsigned long processId);

// The line for standard error (without the program's name) and the exit
// status: 5 when the file exists (as for a bad command line: the user has
// to say --force), else 1 (as when main.log cannot be created).
struct WriteFailureReport {
  std::string message;
  int exitStatus;
};
WriteFailureReport reportWriteFailure(const FileWriteFailure& failure);

// The one line on standard output once the file is written.
std::string writtenLine(const std::string& fullTarget);

}  // namespace startlets

/*
 * Builds the texts around a file write, the temporary path, the failure report and the success
 * line, without touching a file or stream itself.
 */
#include "startlets/commands/output_file.hpp"

#include "startlets/run/driver.hpp"
#include "startlets/text/format.hpp"

namespace startlets {

std::optional<std::string> temporaryPathFor(const std::string& fullTarget,
                                            unsigned long processId) {
  // The empty test has to come first: back() on an empty string is undefined.
  if (fullTarget.empty() || fullTarget.back() == '\\' || fullTarget.back() == '/') {
    return std::nullopt;
  }
  // Target "out.json" and process 42 give "out.json.42.tmp".
  return concat(fullTarget, ".", processId, ".tmp");
}

WriteFailureReport reportWriteFailure(const FileWriteFailure& failure) {
  if (failure.targetExists) {
    return {concat(failure.target, " exists; give --force to replace it"), kExitUsage};
  }
  return {failure.message, kExitOutputFailed};
}

std::string writtenLine(const std::string& fullTarget) {
  return concat("Wrote ", fullTarget, "\n");
}

}  // namespace startlets

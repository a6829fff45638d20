// --output: the temporary file sits beside the target, and a failed write
// reads as the refusal it is.
#include "startlets/commands/output_file.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace startlets {
namespace {

TEST(OutputFile, TemporaryFileSitsBesideTheTargetUnderANameOfThisProcess) {
  const struct {
    const char* target;
    unsigned long processId;
    std::optional<std::string> temporary;
  } cases[] = {
      {R"(C:\Users\me\startlets.json)", 4242, R"(C:\Users\me\startlets.json.4242.tmp)"},
      {R"(C:\out.json)", 7, R"(C:\out.json.7.tmp)"},
      // A name without extension, or with dots in its folder.
      {R"(C:\my.dir\config)", 4294967295ul, R"(C:\my.dir\config.4294967295.tmp)"},
      {R"(\\server\share\a b.json)", 1, R"(\\server\share\a b.json.1.tmp)"},
      {"C:/Users/me/a.json", 12, "C:/Users/me/a.json.12.tmp"},
      // A path that ends in a separator names a folder: no file to write.
      {R"(C:\Users\me\)", 1, std::nullopt},
      {"C:/Users/me/", 1, std::nullopt},
      {"", 1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(temporaryPathFor(c.target, c.processId), c.temporary) << c.target;
  }
}

TEST(OutputFile, AnExistingFileIsABadCommandLineAnyOtherFailureAFailedWrite) {
  const struct {
    FileWriteFailure failure;
    const char* message;
    int exitStatus;
  } cases[] = {
      {{true, R"(C:\a\b.json)", ""}, R"(C:\a\b.json exists; give --force to replace it)", 5},
      {{false, R"(C:\a\b.json)", R"(write C:\a\b.json: Access denied.)"},
       R"(write C:\a\b.json: Access denied.)",
       1},
      {{false, R"(C:\a)", R"(write C:\a: names a folder, not a file)"},
       R"(write C:\a: names a folder, not a file)",
       1},
  };
  for (const auto& c : cases) {
    const WriteFailureReport report = reportWriteFailure(c.failure);
    EXPECT_EQ(report.message, c.message);
    EXPECT_EQ(report.exitStatus, c.exitStatus) << c.message;
  }
}

}  // namespace
}  // namespace startlets

// The program's own arguments from its whole command line: the program
// name's rules, blanks, quotes, backslashes before quotes and rows of
// quotes. The Windows tests hold the same table against the system's own
// splitter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "startlets/app/program_arguments.hpp"
#include "unit/app/program_arguments_cases.hpp"

namespace startlets {
namespace {

TEST(ProgramArguments, SplitsAsTheSystemDoes) {
  for (const ProgramArgumentsCase& c : kProgramArgumentsCases) {
    EXPECT_EQ(programArguments(c.line), c.arguments) << c.why;
  }
}

}  // namespace
}  // namespace startlets

// The environment a started program gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "startlets/launch/environment.hpp"

namespace startlets {
namespace {

// Gives childEnvironment a list of NAME=value texts and an optional system root, and compares the
// whole result, order included.
TEST(ChildEnvironment, LastOfEachNameWinsAndSystemRootIsAdded) {
  // Names compare without case; =C: and =D: are two different names, so both stay.
  EXPECT_EQ(childEnvironment({"=C:=C:\\x", "Path=a", "FOO=1", "PATH=b", "foo=2", "=D:=D:\\"},
                             std::string("C:\\Windows")),
            (std::vector<std::string>{"=C:=C:\\x", "PATH=b", "foo=2", "=D:=D:\\",
                                      "SYSTEMROOT=C:\\Windows"}));
  // A SystemRoot in any case blocks the addition.
  EXPECT_EQ(childEnvironment({"SystemRoot=C:\\W", "A=1"}, std::string("C:\\Windows")),
            (std::vector<std::string>{"SystemRoot=C:\\W", "A=1"}));
  EXPECT_EQ(childEnvironment({"A=1"}, std::nullopt), std::vector<std::string>{"A=1"});
}

}  // namespace
}  // namespace startlets

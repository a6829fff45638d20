// What the system keeps of the logon items: the Startup tab's switch.
#include <gtest/gtest.h>

#include <string>

#include "startlets/logon/logon_items.hpp"

namespace startlets {
namespace {

TEST(LogonItems, StartupApprovedTwelveBytesWithTheFirstOddIsOff) {
  EXPECT_FALSE(switchedOffByApproval(std::string("\x02\0\0\0\0\0\0\0\0\0\0\0", 12)));
  EXPECT_FALSE(switchedOffByApproval(std::string("\x06\0\0\0\0\0\0\0\0\0\0\0", 12)));
  EXPECT_TRUE(switchedOffByApproval(std::string("\x03\0\0\0\x10\x20\x30\x40\0\0\0\0", 12)));
  // Any other length is not the Startup tab's value, whatever its first byte.
  EXPECT_FALSE(switchedOffByApproval(std::string("\xff", 1)));
  EXPECT_FALSE(switchedOffByApproval(std::string("\x03\0\0\0\0\0\0\0\0\0\0", 11)));
  EXPECT_FALSE(switchedOffByApproval(std::string("\x03\0\0\0\0\0\0\0\0\0\0\0\0", 13)));
  EXPECT_FALSE(switchedOffByApproval(""));
}

}  // namespace
}  // namespace startlets

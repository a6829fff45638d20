// One resident instance per configuration file, whatever the case of its path.
#include <gtest/gtest.h>

#include "startlets/resident/instance_key.hpp"

namespace startlets {
namespace {

TEST(ResidentInstanceKey, SameFileInAnyCaseOtherFilesApart) {
  const std::string key = residentInstanceKey("C:\\Users\\Zo\xc3\xab\\startlets.json");
  EXPECT_EQ(key.size(), 16u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
  // Non-ASCII letters fold too.
  EXPECT_EQ(residentInstanceKey("c:\\users\\ZO\xc3\x8b\\STARTLETS.JSON"), key);
  EXPECT_NE(residentInstanceKey("C:\\Users\\Zo\xc3\xab\\startlets2.json"), key);
  EXPECT_NE(residentInstanceKey("D:\\Users\\Zo\xc3\xab\\startlets.json"), key);
  EXPECT_NE(residentInstanceKey(""), residentInstanceKey("\\"));
}

}  // namespace
}  // namespace startlets

// %NAME% in the texts of an entry: which texts hold one, and what a run
// makes of them.
#include <gtest/gtest.h>

#include <string>

#include "fake_desktop.hpp"
#include "startlets/launch/expand_variables.hpp"

namespace startlets {
namespace {

using testing::FakeDesktop;

TEST(ExpandVariables, WhichTextsHoldANameTheRunWouldExpand) {
  const std::pair<const char*, bool> cases[] = {
      {"%PATH%.bat", true}, {"a%x%b", true}, {"%%x%", true}, {"100%", false}, {"%%", false},
      {"50% off", false},   {"", false},     {"%a", false},  {"%%%", false},  {"% %", true},
  };
  for (const auto& [text, holds] : cases) EXPECT_EQ(holdsVariableName(text), holds) << text;
  Entry entry;
  EXPECT_FALSE(holdsVariableNames(entry));
  entry.Flags = std::vector<std::string>{"-a", "%TEMP%"};
  EXPECT_TRUE(holdsVariableNames(entry));
  entry.Flags.reset();
  entry.Commandline = "/x:%A%";
  EXPECT_TRUE(holdsVariableNames(entry));
  entry.Commandline.clear();
  entry.Workdir = "%W%";
  EXPECT_TRUE(holdsVariableNames(entry));
}

TEST(ExpandVariables, SetNamesAreReplacedAndEverythingElseStaysAsWritten) {
  FakeDesktop system;
  system.env = {"LOCALAPPDATA=C:\\Users\\me\\AppData\\Local", "User=me", "EMPTY=", "LOOP=%User%"};
  const std::pair<const char*, std::string> cases[] = {
      {"%LOCALAPPDATA%/Programs/ed.exe", "C:\\Users\\me\\AppData\\Local/Programs/ed.exe"},
      {"%localappdata%", "C:\\Users\\me\\AppData\\Local"},  // names ignore case
      {"C:/%UNSET%/x", "C:/%UNSET%/x"},
      {"100%", "100%"},  // a lone "%"
      {"%User", "%User"},
      {"%User%%User%", "meme"},  // two variables, side by side
      {"%User%-%LOCALAPPDATA%", "me-C:\\Users\\me\\AppData\\Local"},
      {"%%", "%%"},
      {"%%User%", "%me"},   // an empty name's closing "%" opens the next name
      {"a%EMPTY%b", "ab"},  // set to the empty value
      // An unset name keeps its "%"s; its closing one may open the next name.
      {"50% of %User%", "50% of me"},
      {"%UNSET%User%", "%UNSETme"},
      {"%LOOP%", "%User%"},  // values are not expanded again
      {"", ""},
  };
  for (const auto& [text, expanded] : cases) {
    EXPECT_EQ(expandVariables(text, system), expanded) << text;
  }
}

}  // namespace
}  // namespace startlets

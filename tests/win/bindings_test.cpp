// The windowing functions are bound by name; a missing library or function
// is reported with its name.
#include <gtest/gtest.h>

#include "startlets/win32/user32_bindings.hpp"

namespace startlets::win32 {
namespace {

TEST(WindowBindings, BindsAllNineFromTheWindowingLibrary) {
  auto bound = bindWindowFunctions("user32.dll");
  ASSERT_TRUE(bound.ok()) << bound.error().message;
  const WindowFunctions& f = bound.value();
  EXPECT_NE(f.EnumWindows, nullptr);
  EXPECT_NE(f.GetWindowThreadProcessId, nullptr);
  EXPECT_NE(f.ShowWindow, nullptr);
  EXPECT_NE(f.PostMessageA, nullptr);
  EXPECT_NE(f.IsWindowVisible, nullptr);
  EXPECT_NE(f.GetWindowRect, nullptr);
  EXPECT_NE(f.SetForegroundWindow, nullptr);
  EXPECT_NE(f.SetCursorPos, nullptr);
  EXPECT_NE(f.mouse_event, nullptr);
}

TEST(WindowBindings, NamesTheLibraryThatFailsToLoad) {
  auto bound = bindWindowFunctions("no-such-library.dll");
  ASSERT_FALSE(bound.ok());
  EXPECT_EQ(bound.error().message.rfind("failed to load no-such-library.dll: ", 0), 0u)
      << bound.error().message;
}

TEST(WindowBindings, NamesTheFirstMissingFunctionAndItsLibrary) {
  // The kernel library loads but has none of the windowing functions.
  auto bound = bindWindowFunctions("kernel32.dll");
  ASSERT_FALSE(bound.ok());
  EXPECT_EQ(bound.error().message.rfind("failed to find EnumWindows in kernel32.dll: ", 0), 0u)
      << bound.error().message;
}

}  // namespace
}  // namespace startlets::win32

// The windowing functions, the component and shell functions, those of the
// shell's light-weight library, of the sockets library and of the
// notification-area icon are bound by name: each slot of a table holds the
// function of its own name, and a missing library or function is reported
// with its name.
#include <gtest/gtest.h>

#include <bit>
#include <initializer_list>
#include <string>
#include <tuple>

#include "e2e_harness.hpp"
#include "startlets/win32/shell_bindings.hpp"
#include "startlets/win32/shlwapi_bindings.hpp"
#include "startlets/win32/tray_bindings.hpp"
#include "startlets/win32/user32_bindings.hpp"
#include "startlets/win32/winsock_bindings.hpp"

namespace startlets::win32 {
namespace {

// The slots of a table have different function pointer types. Turning each into FARPROC lets them
// share one array and be compared with what GetProcAddress returns. std::bit_cast compiles only
// when both types have the same size, so a slot that is not as large as a function pointer is
// refused at build time.
template <class Function>
FARPROC address(Function slot) {
  return std::bit_cast<FARPROC>(slot);
}

// Looks up each name a second time with GetProcAddress, apart from the binding code, and compares
// the addresses. This catches mix-ups that the compiler lets through: GetWindowRect and
// GetClientRect, for example, take the same parameters, so a table with the two exchanged would
// still build. A slot added to the table is checked only once it has a row here too.
TEST(WindowBindings, EachSlotHoldsTheFunctionOfItsName) {
  auto bound = bindWindowFunctions("user32.dll");
  ASSERT_TRUE(bound.ok()) << bound.error().message;
  const WindowFunctions& f = bound.value();
  // GetModuleHandleW finds only a library that is already loaded and adds no reference to it, so
  // it is asked after the binding and nothing has to be freed.
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  ASSERT_NE(user32, nullptr);
  const std::pair<const char*, FARPROC> slots[] = {
      {"EnumDesktopWindows", address(f.EnumDesktopWindows)},
      {"GetWindowThreadProcessId", address(f.GetWindowThreadProcessId)},
      {"ShowWindowAsync", address(f.ShowWindowAsync)},
      {"PostMessageA", address(f.PostMessageA)},
      {"IsWindowVisible", address(f.IsWindowVisible)},
      {"GetWindowRect", address(f.GetWindowRect)},
      {"SetForegroundWindow", address(f.SetForegroundWindow)},
      {"SetCursorPos", address(f.SetCursorPos)},
      {"mouse_event", address(f.mouse_event)},
      {"GetCursorPos", address(f.GetCursorPos)},
      {"GetWindowTextLengthW", address(f.GetWindowTextLengthW)},
      {"GetWindowTextW", address(f.GetWindowTextW)},
      {"GetClassNameW", address(f.GetClassNameW)},
      {"IsIconic", address(f.IsIconic)},
      {"GetForegroundWindow", address(f.GetForegroundWindow)},
      {"WindowFromPoint", address(f.WindowFromPoint)},
      {"GetAncestor", address(f.GetAncestor)},
      {"ChildWindowFromPointEx", address(f.ChildWindowFromPointEx)},
      {"ScreenToClient", address(f.ScreenToClient)},
      {"GetClientRect", address(f.GetClientRect)},
      // ---- placement and desktop listings ----
      {"EnumDisplayMonitors", address(f.EnumDisplayMonitors)},
      {"GetMonitorInfoW", address(f.GetMonitorInfoW)},
      {"MonitorFromRect", address(f.MonitorFromRect)},
      {"GetWindowPlacement", address(f.GetWindowPlacement)},
      {"SetWindowPlacement", address(f.SetWindowPlacement)},
      {"SetWindowPos", address(f.SetWindowPos)},
      {"SendMessageTimeoutW", address(f.SendMessageTimeoutW)},
      {"GetWindowLongPtrW", address(f.GetWindowLongPtrW)},
      {"GetWindow", address(f.GetWindow)},
      {"GetShellWindow", address(f.GetShellWindow)},
      {"FindWindowExW", address(f.FindWindowExW)},
      {"GetThreadDesktop", address(f.GetThreadDesktop)},
  };
  for (const auto& [name, slot] : slots) {
    const FARPROC expected = GetProcAddress(user32, name);
    // The null check has to come before the comparison: a misspelled name would give null here,
    // and a null slot would then count as equal to it.
    ASSERT_NE(expected, nullptr) << name;
    // EXPECT rather than ASSERT, so that one run reports every wrong slot and not just the first.
    EXPECT_EQ(slot, expected) << name;
  }
}

TEST(WindowBindings, NamesTheLibraryThatFailsToLoad) {
  auto bound = bindWindowFunctions("no-such-library.dll");
  ASSERT_FALSE(bound.ok());
  // rfind with position 0 can match only at the very start, so 0 means "begins with" and anything
  // else gives npos. The text after the colon is left open and is printed when the check fails.
  EXPECT_EQ(bound.error().message.rfind("failed to load no-such-library.dll: ", 0), 0u)
      << bound.error().message;
}

TEST(WindowBindings, NamesTheFirstMissingFunctionAndItsLibrary) {
  // The kernel library loads but has none of the windowing functions.
  auto bound = bindWindowFunctions("kernel32.dll");
  ASSERT_FALSE(bound.ok());
  // The expected name depends on the order in which the binding looks its functions up. Binding
  // another function ahead of EnumDesktopWindows changes this message.
  EXPECT_EQ(bound.error().message.rfind("failed to find EnumDesktopWindows in kernel32.dll: ", 0),
            0u)
      << bound.error().message;
}

TEST(WindowBindings, LibraryWithoutShowWindowAsyncIsRefusedNamingIt) {
  // Offers the functions bound before ShowWindowAsync.
  const std::string library = e2e::testDirectory() + "\\fixtures\\partial_user32.dll";
  auto bound = bindWindowFunctions(library.c_str());
  ASSERT_FALSE(bound.ok());
  // The message repeats the library as it was passed in, here with its full path, so the expected
  // start is built from the same string.
  EXPECT_EQ(bound.error().message.rfind("failed to find ShowWindowAsync in " + library + ": ", 0),
            0u)
      << bound.error().message;
}

TEST(ShellBindings, EachSlotHoldsTheFunctionOfItsNameAndOneTableServesEveryCall) {
  auto bound = shellFunctions();
  ASSERT_TRUE(bound.ok()) << bound.error().message;
  // Unlike bindWindowFunctions, whose result holds the table itself, shellFunctions gives
  // something that refers to a table. That is what makes the comparison at the end of the test
  // possible.
  const ShellFunctions& f = *bound.value();
  const HMODULE ole32 = GetModuleHandleW(L"ole32.dll");
  const HMODULE shell32 = GetModuleHandleW(L"shell32.dll");
  ASSERT_NE(ole32, nullptr);
  ASSERT_NE(shell32, nullptr);
  const std::tuple<HMODULE, const char*, FARPROC> slots[] = {
      {ole32, "CoInitializeEx", address(f.CoInitializeEx)},
      {ole32, "CoUninitialize", address(f.CoUninitialize)},
      {ole32, "CoCreateInstance", address(f.CoCreateInstance)},
      {ole32, "CoTaskMemFree", address(f.CoTaskMemFree)},
      {shell32, "SHGetKnownFolderPath", address(f.SHGetKnownFolderPath)},
      {shell32, "ShellExecuteExW", address(f.ShellExecuteExW)},
  };
  // The table draws on two libraries, so each row carries the module in which its name has to be
  // looked up.
  for (const auto& [module, name, slot] : slots) {
    const FARPROC expected = GetProcAddress(module, name);
    ASSERT_NE(expected, nullptr) << name;
    EXPECT_EQ(slot, expected) << name;
  }
  auto again = shellFunctions();
  ASSERT_TRUE(again.ok());
  // Compares which table is meant, not what is in it: a second table with the same addresses in
  // its slots would fail here.
  EXPECT_EQ(again.value(), bound.value());
}

TEST(ShellBindings, NameTheLibraryThatFailsToLoadOrTheFirstMissingFunction) {
  const struct {
    const char* component;
    const char* shell;
    const char* expectedStart;
  } cases[] = {
      {"no-such-library.dll", "shell32.dll", "failed to load no-such-library.dll: "},
      {"ole32.dll", "no-such-library.dll", "failed to load no-such-library.dll: "},
      {"kernel32.dll", "shell32.dll", "failed to find CoInitializeEx in kernel32.dll: "},
      {"ole32.dll", "kernel32.dll", "failed to find SHGetKnownFolderPath in kernel32.dll: "},
  };
  // Each case spoils just one of the two libraries and leaves the other usable, so the message has
  // to name the right one. The first two fail at loading, the last two at finding a function in a
  // library that did load.
  for (const auto& c : cases) {
    auto bound = bindShellFunctions(c.component, c.shell);
    // error() is read only after this check has shown that there is one. A failure here leaves the
    // whole test, so the cases after it are not run.
    ASSERT_FALSE(bound.ok()) << c.component << " " << c.shell;
    EXPECT_EQ(bound.error().message.rfind(c.expectedStart, 0), 0u) << bound.error().message;
  }
}

TEST(TrayBindings, EachSlotHoldsTheFunctionOfItsNameAndOneTableServesEveryCall) {
  auto bound = trayFunctions();
  ASSERT_TRUE(bound.ok()) << bound.error().message;
  const TrayFunctions& f = *bound.value();
  const HMODULE shell32 = GetModuleHandleW(L"shell32.dll");
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  ASSERT_NE(shell32, nullptr);
  ASSERT_NE(user32, nullptr);
  // Only Shell_NotifyIconW comes from shell32.dll; the other slots belong to user32.dll.
  // SetForegroundWindow and GetCursorPos are also in the window table, but this table has slots of
  // its own for them, which need their own check.
  const std::tuple<HMODULE, const char*, FARPROC> slots[] = {
      {shell32, "Shell_NotifyIconW", address(f.Shell_NotifyIconW)},
      {user32, "LoadImageW", address(f.LoadImageW)},
      {user32, "LoadIconW", address(f.LoadIconW)},
      {user32, "DestroyIcon", address(f.DestroyIcon)},
      {user32, "GetSystemMetrics", address(f.GetSystemMetrics)},
      {user32, "CreatePopupMenu", address(f.CreatePopupMenu)},
      {user32, "AppendMenuW", address(f.AppendMenuW)},
      {user32, "TrackPopupMenu", address(f.TrackPopupMenu)},
      {user32, "DestroyMenu", address(f.DestroyMenu)},
      {user32, "EndMenu", address(f.EndMenu)},
      {user32, "SetForegroundWindow", address(f.SetForegroundWindow)},
      {user32, "GetCursorPos", address(f.GetCursorPos)},
      {user32, "PostMessageW", address(f.PostMessageW)},
      {user32, "RegisterWindowMessageW", address(f.RegisterWindowMessageW)},
      {user32, "RegisterClassExW", address(f.RegisterClassExW)},
      {user32, "CreateWindowExW", address(f.CreateWindowExW)},
      {user32, "DestroyWindow", address(f.DestroyWindow)},
      {user32, "DefWindowProcW", address(f.DefWindowProcW)},
      {user32, "PeekMessageW", address(f.PeekMessageW)},
      {user32, "DispatchMessageW", address(f.DispatchMessageW)},
      {user32, "MsgWaitForMultipleObjectsEx", address(f.MsgWaitForMultipleObjectsEx)},
  };
  for (const auto& [module, name, slot] : slots) {
    const FARPROC expected = GetProcAddress(module, name);
    ASSERT_NE(expected, nullptr) << name;
    EXPECT_EQ(slot, expected) << name;
  }
  auto again = trayFunctions();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), bound.value());
}

// Each slot holds the function of its name in `module`.
void expectSlotsHoldTheirFunctions(HMODULE module,
                                   std::initializer_list<std::pair<const char*, FARPROC>> slots) {
  // A fatal assertion returns only from the function it stands in. When the module is missing,
  // this helper ends and the test is marked as failed, but the calling test still goes on to its
  // remaining checks.
  ASSERT_NE(module, nullptr);
  for (const auto& [name, slot] : slots) {
    const FARPROC expected = GetProcAddress(module, name);
    ASSERT_NE(expected, nullptr) << name;
    EXPECT_EQ(slot, expected) << name;
  }
}

TEST(ShlwapiBindings, EachSlotHoldsTheFunctionOfItsNameAndOneTableServesEveryCall) {
  auto bound = shlwapiFunctions();
  ASSERT_TRUE(bound.ok()) << bound.error().message;
  const ShlwapiFunctions& f = *bound.value();
  // The module handle is asked for after shlwapiFunctions() has succeeded. Before that nothing in
  // this test ensures that the library is loaded, and the handle could be null.
  expectSlotsHoldTheirFunctions(GetModuleHandleW(L"shlwapi.dll"),
                                {
                                    {"AssocQueryStringW", address(f.AssocQueryStringW)},
                                    {"PathCreateFromUrlW", address(f.PathCreateFromUrlW)},
                                });
  auto again = shlwapiFunctions();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), bound.value());
}

TEST(WinsockBindings, EachSlotHoldsTheFunctionOfItsNameAndOneTableServesEveryCall) {
  auto bound = winsockFunctions();
  ASSERT_TRUE(bound.ok()) << bound.error().message;
  const WinsockFunctions& f = *bound.value();
  // Only addresses are compared and no socket function is called, so the test needs no WSAStartup
  // and no network.
  expectSlotsHoldTheirFunctions(GetModuleHandleW(L"ws2_32.dll"),
                                {
                                    {"WSAStartup", address(f.WSAStartup)},
                                    {"WSAGetLastError", address(f.WSAGetLastError)},
                                    {"GetAddrInfoW", address(f.GetAddrInfoW)},
                                    {"FreeAddrInfoW", address(f.FreeAddrInfoW)},
                                    {"socket", address(f.socket)},
                                    {"ioctlsocket", address(f.ioctlsocket)},
                                    {"connect", address(f.connect)},
                                    {"select", address(f.select)},
                                    {"getsockopt", address(f.getsockopt)},
                                    {"closesocket", address(f.closesocket)},
                                });
  auto again = winsockFunctions();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), bound.value());
}

// The binding's error, or nothing when it bound.
template <class Table>
std::string failureOf(const Result<Table>& bound) {
  // An empty string stands for success. A binding that succeeds where it should fail therefore
  // does not pass unnoticed: no expected start can be found in an empty text.
  return bound ? std::string() : bound.error().message;
}

TEST(OneLibraryBindings, NameTheLibraryThatFailsToLoadOrTheFirstMissingFunction) {
  using Bind = std::string (*)(const char*);
  // A lambda without captures converts to a plain function pointer. The two binders return results
  // of different table types; reduced to their error text they share the type Bind and fit in one
  // list of cases.
  const Bind shlwapi = [](const char* library) { return failureOf(bindShlwapiFunctions(library)); };
  const Bind winsock = [](const char* library) { return failureOf(bindWinsockFunctions(library)); };
  const struct {
    Bind bind;
    const char* library;
    const char* expectedStart;
  } cases[] = {
      {shlwapi, "no-such-library.dll", "failed to load no-such-library.dll: "},
      {shlwapi, "kernel32.dll", "failed to find AssocQueryStringW in kernel32.dll: "},
      {winsock, "no-such-library.dll", "failed to load no-such-library.dll: "},
      {winsock, "kernel32.dll", "failed to find WSAStartup in kernel32.dll: "},
  };
  for (const auto& c : cases) {
    const std::string failure = c.bind(c.library);
    // For an empty failure rfind gives npos, so an unexpected success is reported here without an
    // ASSERT of its own, and the remaining cases still run.
    EXPECT_EQ(failure.rfind(c.expectedStart, 0), 0u) << c.library << ": " << failure;
  }
}

TEST(ShellBindings, LoadOnlyFromTheSystemFolder) {
  // A library beside the test program, where the default search looks
  // first, under a name that no other test loads (a library already
  // loaded is found by its name wherever it came from).
  const std::wstring copy = widen(e2e::testDirectory()) + L"\\seam_probe_library.dll";
  // FALSE lets the copy replace a file of that name, so one left behind by an earlier run does not
  // make this step fail.
  ASSERT_TRUE(CopyFileW(widen(e2e::testDirectory() + "\\fixtures\\partial_user32.dll").c_str(),
                        copy.c_str(), FALSE));
  // This attempt has to come before the LoadLibraryW below. Once the library is loaded, a search
  // by its bare name would find it whatever folder the binding is limited to.
  auto bound = bindShellFunctions("seam_probe_library.dll", "shell32.dll");
  ASSERT_FALSE(bound.ok());
  // The message must say "failed to load". Had the copy been loaded and only lacked a function, it
  // would say "failed to find", so the start of the text shows that loading itself was refused.
  EXPECT_EQ(bound.error().message.rfind("failed to load seam_probe_library.dll: ", 0), 0u)
      << bound.error().message;
  // The default search finds it, so the refusal above is the system folder's.
  const HMODULE found = LoadLibraryW(L"seam_probe_library.dll");
  EXPECT_NE(found, nullptr);
  // The library is released before its file is deleted, because Windows does not delete a file
  // that is still mapped as a loaded module.
  if (found != nullptr) FreeLibrary(found);
  DeleteFileW(copy.c_str());
}

}  // namespace
}  // namespace startlets::win32

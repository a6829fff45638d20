// The Win32 calls behind placement and the listings. Wine carries out the
// placement call only for the caller's own windows, so the call itself is
// tested here on a window of this test program; startlets' own runs under
// Wine take the path that moves the window instead (e2e_placement_test).
#include <optional>

#include "e2e_harness.hpp"
#include "startlets/desktop/placement.hpp"
#include "startlets/text/format.hpp"
#include "startlets/win32/desktop_win32.hpp"
#include "startlets/win32/user32_bindings.hpp"

namespace startlets::e2e {
namespace {

class PlacementDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto bound = win32::bindWindowFunctions("user32.dll");
    ASSERT_TRUE(bound.ok()) << bound.error().message;
    real_.emplace(bound.value());
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"placement_desktop_test";
    RegisterClassExW(&windowClass);
    window_ = CreateWindowExW(0, L"placement_desktop_test", L"own window", WS_OVERLAPPEDWINDOW, 100,
                              50, 400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    ShowWindow(window_, SW_SHOWNORMAL);
  }
  void TearDown() override { DestroyWindow(window_); }
  win32::Win32Desktop& desktop() { return *real_; }
  WindowHandle handle() const { return reinterpret_cast<WindowHandle>(window_); }

  HWND window_ = nullptr;

 private:
  std::optional<win32::Win32Desktop> real_;
};

std::string text(const Rect& r) { return rectFieldsText(r.Left, r.Top, r.Right, r.Bottom); }

TEST_F(PlacementDesktopTest, ThePlacementCallKeepsTheNormalRectangleAcrossMaximising) {
  const Rect normal{200, 100, 700, 500};
  ASSERT_TRUE(desktop().setWindowPlacement(handle(), normal, kShowMaximized).ok());
  EXPECT_TRUE(IsZoomed(window_));
  const auto placement = desktop().windowPlacement(handle());
  ASSERT_TRUE(placement.ok()) << placement.error().message;
  EXPECT_EQ(placement.value().show, WindowShow::maximized);
  EXPECT_EQ(text(placement.value().normal), text(normal));

  ASSERT_TRUE(desktop().setWindowPlacement(handle(), normal, kShowMinNoActive).ok());
  EXPECT_TRUE(IsIconic(window_));
  EXPECT_EQ(desktop().windowPlacement(handle()).value().show, WindowShow::minimized);
  // Minimised from maximised, the window comes back maximised first, then
  // at its normal rectangle.
  ShowWindow(window_, SW_RESTORE);
  EXPECT_TRUE(IsZoomed(window_));
  ShowWindow(window_, SW_RESTORE);
  EXPECT_EQ(text(desktop().windowRect(handle()).value()), text(normal));
  EXPECT_EQ(desktop().windowPlacement(handle()).value().show, WindowShow::normal);
}

TEST_F(PlacementDesktopTest, PlacingTheOwnWindowTakesThePlacementCall) {
  PlacementRequest request;
  request.monitor = 1;
  request.position =
      std::array<PositionValue, 4>{PositionValue{false, 10, 0}, PositionValue{false, 20, 0},
                                   PositionValue{true, 0, 50}, PositionValue{true, 0, 50}};
  auto placed = placeWindowOnDesktop(desktop(), handle(), request);
  ASSERT_TRUE(placed.ok()) << placed.error().message;
  EXPECT_FALSE(placed.value().refusal.has_value()) << *placed.value().refusal;
  EXPECT_FALSE(placed.value().retried);
  EXPECT_FALSE(placed.value().missed.has_value());
  EXPECT_EQ(text(desktop().windowRect(handle()).value()), "{Left:10 Top:20 Right:650 Bottom:532}");
  // The move path gets there too, without waiting for the window's owner.
  ASSERT_TRUE(desktop().moveWindow(handle(), Rect{30, 40, 330, 240}).ok());
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_EQ(text(desktop().windowRect(handle()).value()), "{Left:30 Top:40 Right:330 Bottom:240}");
}

TEST_F(PlacementDesktopTest, EveryPlacementCallOnAClosedWindowFailsNamingTheCall) {
  DestroyWindow(window_);
  const auto placement = desktop().windowPlacement(handle());
  ASSERT_FALSE(placement.ok());
  EXPECT_EQ(placement.error().message.rfind("GetWindowPlacement: ", 0), 0u)
      << placement.error().message;
  const Status placed = desktop().setWindowPlacement(handle(), Rect{0, 0, 300, 200}, kShowNormal);
  ASSERT_FALSE(placed.ok());
  EXPECT_EQ(placed.error().message.rfind("GetWindowPlacement: ", 0), 0u) << placed.error().message;
  const Status moved = desktop().moveWindow(handle(), Rect{0, 0, 300, 200});
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().message.rfind("SetWindowPos: ", 0), 0u) << moved.error().message;
  EXPECT_FALSE(desktop().showWindow(handle(), kShowMaximized).ok());
  EXPECT_EQ(desktop().windowProcessId(handle()), 0u);
  // Placing it says that it has gone rather than that a call failed.
  PlacementRequest request;
  request.state = WindowStateChoice::maximized;
  const auto done = placeWindowOnDesktop(desktop(), handle(), request);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().kind, PlacementFailure::Kind::gone);
}

TEST_F(PlacementDesktopTest, MonitorsFrameAndProcessFacts) {
  const auto listed = desktop().monitors();
  ASSERT_TRUE(listed.ok()) << listed.error().message;
  const auto monitors = numberedMonitors(listed.value());
  ASSERT_GE(monitors.size(), 1u);
  EXPECT_TRUE(monitors[0].primary);
  EXPECT_EQ(text(monitors[0].area), "{Left:0 Top:0 Right:1280 Bottom:1024}");
  if (monitors.size() > 1) {
    EXPECT_EQ(text(monitors[1].area), "{Left:0 Top:0 Right:1024 Bottom:768}");
    EXPECT_FALSE(monitors[1].primary);
  }
  // The window manager's frame, where it tells one (not under Wine), lies
  // within the outer rectangle.
  if (const auto frame = desktop().visibleFrame(handle())) {
    const Rect outer = desktop().windowRect(handle()).value();
    EXPECT_TRUE(frame->Left >= outer.Left && frame->Right <= outer.Right) << text(*frame);
  }
  EXPECT_TRUE(desktop().isWindowResponding(handle(), 1000));
  EXPECT_EQ(desktop().ownerWindow(handle()), 0u);
  const std::uint32_t self = GetCurrentProcessId();
  EXPECT_EQ(desktop().currentProcessId(), self);
  const auto image = desktop().processImagePath(self);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->substr(image->size() - 14), "\\win_tests.exe") << *image;
  EXPECT_EQ(desktop().processCommandLine(self), win32::narrow(GetCommandLineW()));
  EXPECT_EQ(desktop().processImagePath(0xFFFFFFF0u), std::nullopt);
}

TEST(ProgramManifest, BothProgramsDeclarePerMonitorDpiAwareness) {
  // Without it the system scales the coordinates of a program that is not
  // aware of a monitor's DPI: positions, sizes and click offsets would be
  // off by the monitor's scale factor there.
  for (const std::string& program : {startletsExe(), startletswExe()}) {
    const HMODULE module = LoadLibraryExW(
        widen(program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << program;
    const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(resource, nullptr) << program;
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, resource)));
    const std::string manifest(bytes, SizeofResource(module, resource));
    EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos) << manifest;
    FreeLibrary(module);
  }
}

}  // namespace
}  // namespace startlets::e2e

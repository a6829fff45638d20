#include "startlets/desktop/window_ops.hpp"

#include "startlets/text/format.hpp"

namespace startlets {
namespace {

constexpr std::int64_t kClickPauseMs = 350;

}  // namespace

std::vector<WindowHandle> getProcessWindows(Desktop& desktop, LogChannel& general,
                                            std::uint32_t pid) {
  general.print(concat("Getting windows for process: ", pid));
  std::vector<WindowHandle> windows;
  for (const TopLevelWindow& window : desktop.topLevelWindows()) {
    if (window.ownerPid == pid) windows.push_back(window.handle);
  }
  return windows;
}

bool isWindowVisible(Desktop& desktop, WindowHandle window) {
  return desktop.isWindowVisible(window);
}

void hideWindow(Desktop& desktop, WindowHandle window) {
  desktop.showWindow(window, kShowMinimize);
}

void closeWindow(Desktop& desktop, WindowHandle window) {
  desktop.postMessage(window, kCloseMessage);
}

void clickWindow(Desktop& desktop, LogChannel& general, WindowHandle window, std::int64_t x,
                 std::int64_t y) {
  const Rect rect = desktop.windowRect(window);
  general.print(
      concat("Window rect: ", rectFieldsText(rect.Left, rect.Top, rect.Right, rect.Bottom)));
  desktop.setForegroundWindow(window);
  desktop.sleepMilliseconds(kClickPauseMs);
  // Wrapping arithmetic: offsets are passed through unclamped, as given.
  const auto actualX = static_cast<std::int64_t>(static_cast<std::uint64_t>(x) +
                                                 static_cast<std::uint64_t>(rect.Left));
  const auto actualY = static_cast<std::int64_t>(static_cast<std::uint64_t>(y) +
                                                 static_cast<std::uint64_t>(rect.Top));
  general.print(concat("Clicking window ", window, " at ", actualX, ", ", actualY));
  // The platform takes 32-bit coordinates.
  const auto cursorX = static_cast<std::int32_t>(actualX);
  const auto cursorY = static_cast<std::int32_t>(actualY);
  desktop.setCursorPos(cursorX, cursorY);
  desktop.sleepMilliseconds(kClickPauseMs);
  desktop.mouseEvent(kLeftButtonDown, cursorX, cursorY);
  desktop.sleepMilliseconds(kClickPauseMs);
  desktop.mouseEvent(kLeftButtonUp, cursorX, cursorY);
}

}  // namespace startlets

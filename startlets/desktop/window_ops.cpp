#include "startlets/desktop/window_ops.hpp"

#include <cstdint>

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

Status clickWindow(Desktop& desktop, LogChannel& general, WindowHandle window, std::int64_t x,
                   std::int64_t y) {
  const Rect rect = desktop.windowRect(window);
  general.print(
      concat("Window rect: ", rectFieldsText(rect.Left, rect.Top, rect.Right, rect.Bottom)));
  // The screen has 32-bit coordinates: a position beyond them would wrap and
  // the click land elsewhere than the log says, so it is refused whole.
  auto onScreen = [](std::int64_t offset, std::int32_t corner) {
    return offset >= std::int64_t{INT32_MIN} - corner && offset <= std::int64_t{INT32_MAX} - corner;
  };
  if (!onScreen(x, rect.Left) || !onScreen(y, rect.Top)) {
    return Error{concat("Error clicking window ", window, ": offset ", x, ", ", y,
                        " from the window's corner at ", rect.Left, ", ", rect.Top,
                        " is outside the screen's 32-bit coordinates; nothing clicked")};
  }
  desktop.setForegroundWindow(window);
  desktop.sleepMilliseconds(kClickPauseMs);
  const auto cursorX = static_cast<std::int32_t>(x + rect.Left);
  const auto cursorY = static_cast<std::int32_t>(y + rect.Top);
  general.print(concat("Clicking window ", window, " at ", cursorX, ", ", cursorY));
  desktop.setCursorPos(cursorX, cursorY);
  desktop.sleepMilliseconds(kClickPauseMs);
  desktop.mouseEvent(kLeftButtonDown, cursorX, cursorY);
  desktop.sleepMilliseconds(kClickPauseMs);
  desktop.mouseEvent(kLeftButtonUp, cursorX, cursorY);
  return Ok();
}

}  // namespace startlets

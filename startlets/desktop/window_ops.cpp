#include "startlets/desktop/window_ops.hpp"

#include <cstdint>
#include <mutex>
#include <optional>

#include "startlets/desktop/process_snapshot.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

constexpr std::int64_t kClickPauseMs = 350;

Error notClicked(WindowHandle window, std::string_view why) {
  return Error{concat("Error clicking window ", window, ": ", why, "; nothing clicked")};
}

// The screen position at (x, y) from the window's outer top-left corner, or
// the error when the rectangle cannot be read (the window has gone: its
// corner is unknown, so there is no position) or the position lies beyond
// the screen's 32-bit coordinates (it would wrap, and the click land
// elsewhere than the log says). Writes the window's rectangle on `general`.
Result<ScreenPoint> clickPosition(Desktop& desktop, LogChannel& general, WindowHandle window,
                                  std::int64_t x, std::int64_t y) {
  const Result<Rect> read = desktop.windowRect(window);
  if (!read) {
    return notClicked(window, concat("its rectangle could not be read: ", read.error().message));
  }
  const Rect& rect = read.value();
  general.print(
      concat("Window rect: ", rectFieldsText(rect.Left, rect.Top, rect.Right, rect.Bottom)));
  auto onScreen = [](std::int64_t offset, std::int32_t corner) {
    return offset >= std::int64_t{INT32_MIN} - corner && offset <= std::int64_t{INT32_MAX} - corner;
  };
  if (!onScreen(x, rect.Left) || !onScreen(y, rect.Top)) {
    return Error{concat("Error clicking window ", window, ": offset ", x, ", ", y,
                        " from the window's corner at ", rect.Left, ", ", rect.Top,
                        " is outside the screen's 32-bit coordinates; nothing clicked")};
  }
  return ScreenPoint{static_cast<std::int32_t>(x + rect.Left),
                     static_cast<std::int32_t>(y + rect.Top)};
}

// Whether a click at `point` now lands on `window`: it must be in front, and
// the window under the position must be one of its own. The error says
// which window is in front instead, or which one is over the position.
Status landsOn(Desktop& desktop, WindowHandle window, ScreenPoint point) {
  const WindowHandle front = desktop.foregroundWindow();
  if (front == 0) return notClicked(window, "no window is in front");
  if (front != window) {
    return notClicked(window, concat(windowDescription(desktop, front), " is in front instead"));
  }
  const WindowHandle under = desktop.topLevelWindowAt(point);
  const std::string position = concat("the position ", point.x, ", ", point.y);
  if (under == 0) return notClicked(window, concat("no window is at ", position));
  if (under != window) {
    return notClicked(window, concat(windowDescription(desktop, under), " covers ", position));
  }
  return Ok();
}

// Whether the cursor is at `point`, where the button events are about to
// press: the system may have stopped it at the screen's edge, or someone
// (the user's hand) moved it since it was set.
Status cursorStillAt(Desktop& desktop, WindowHandle window, ScreenPoint point) {
  const Result<ScreenPoint> cursor = desktop.cursorPos();
  if (!cursor) {
    return notClicked(window,
                      concat("the cursor position could not be read: ", cursor.error().message));
  }
  const ScreenPoint at = cursor.value();
  if (at.x != point.x || at.y != point.y) {
    return notClicked(window, concat("the cursor is at ", at.x, ", ", at.y, " instead of ", point.x,
                                     ", ", point.y));
  }
  return Ok();
}

// The executable name of process `pid` from a fresh process list.
std::optional<std::string> processName(Desktop& desktop, std::uint32_t pid) {
  auto processes = BuildProcessMap(desktop);
  if (!processes) return std::nullopt;
  const auto node = processes.value().Map->find(pid);
  if (node == processes.value().Map->end()) return std::nullopt;
  return node->second->Name;
}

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

std::string windowDescription(Desktop& desktop, WindowHandle window) {
  const std::uint32_t pid = desktop.windowProcessId(window);
  const std::optional<std::string> name = processName(desktop, pid);
  return concat("window ", window, " '", desktop.windowTitle(window), "' (",
                name ? *name : concat("process ", pid), ")");
}

Status hideWindow(Desktop& desktop, WindowHandle window) {
  if (Status shown = desktop.showWindow(window, kShowMinimize); !shown) {
    return Error{concat("Error minimising window ", window, ": ", shown.error().message)};
  }
  return Ok();
}

Status closeWindow(Desktop& desktop, WindowHandle window) {
  if (Status posted = desktop.postMessage(window, kCloseMessage, 0, 0); !posted) {
    return Error{concat("Error closing window ", window, ": ", posted.error().message)};
  }
  return Ok();
}

Status clickWindow(Desktop& desktop, LogChannel& general, WindowHandle window, std::int64_t x,
                   std::int64_t y) {
  // From reading the rectangle to the release, no other runner's click moves
  // the cursor or presses the button.
  const std::unique_lock<std::mutex> mouse = desktop.holdMouse();
  const Result<ScreenPoint> position = clickPosition(desktop, general, window, x, y);
  if (!position) return position.error();
  const ScreenPoint point = position.value();
  desktop.setForegroundWindow(window);
  desktop.sleepMilliseconds(kClickPauseMs);
  general.print(concat("Clicking window ", window, " at ", point.x, ", ", point.y));
  if (Status moved = desktop.setCursorPos(point.x, point.y); !moved) {
    return notClicked(window, concat("the cursor could not be moved to ", point.x, ", ", point.y,
                                     ": ", moved.error().message));
  }
  desktop.sleepMilliseconds(kClickPauseMs);
  // The system may have kept another window in front, or a window of another
  // program may cover the position: the button would then press there.
  if (Status lands = landsOn(desktop, window, point); !lands) return lands;
  if (Status still = cursorStillAt(desktop, window, point); !still) return still;
  desktop.mouseEvent(kLeftButtonDown, point.x, point.y);
  desktop.sleepMilliseconds(kClickPauseMs);
  // The button is down: it goes up wherever the cursor is now, or it would
  // stay held and turn the user's next move into a drag.
  const Result<ScreenPoint> atRelease = desktop.cursorPos();
  desktop.mouseEvent(kLeftButtonUp, point.x, point.y);
  const std::string pressed =
      concat("Error clicking window ", window, ": pressed at ", point.x, ", ", point.y, ", but ");
  if (!atRelease) {
    return Error{concat(pressed, "the cursor position could not be read before the release (",
                        atRelease.error().message, "); released wherever the cursor was")};
  }
  const ScreenPoint at = atRelease.value();
  if (at.x != point.x || at.y != point.y) {
    return Error{concat(pressed, "the cursor is at ", at.x, ", ", at.y,
                        " at the release; released elsewhere")};
  }
  return Ok();
}

Status postClickWindow(Desktop& desktop, LogChannel& general, LogChannel& entry,
                       WindowHandle window, std::int64_t x, std::int64_t y) {
  const Result<ScreenPoint> position = clickPosition(desktop, general, window, x, y);
  if (!position) return position.error();
  const ScreenPoint point = position.value();
  const std::optional<ClickTarget> target = desktop.clickTargetAt(window, point);
  if (!target) {
    return notClicked(window, concat("the position ", point.x, ", ", point.y,
                                     " is outside its client area (on its title bar or frame, "
                                     "or beyond the window)"));
  }
  // The client position in the messages' form: x in the low 16 bits, y in
  // the high ones.
  const auto packed = static_cast<std::intptr_t>(
      (static_cast<std::uint32_t>(static_cast<std::uint16_t>(target->clientY)) << 16) |
      static_cast<std::uint16_t>(target->clientX));
  const std::pair<std::uint32_t, std::uintptr_t> messages[] = {
      {kMouseMoveMessage, 0}, {kLeftButtonDownMessage, kLeftButtonHeld}, {kLeftButtonUpMessage, 0}};
  for (const auto& [message, buttons] : messages) {
    if (Status posted = desktop.postMessage(target->window, message, buttons, packed); !posted) {
      return Error{concat("Error clicking window ", window, ": window ", target->window,
                          " refused the posted click: ", posted.error().message)};
    }
  }
  const std::string receiver =
      target->window == window
          ? std::string("the window itself")
          : concat("its child window ", target->window, " '", desktop.windowTitle(target->window),
                   "' (class '", desktop.windowClass(target->window), "')");
  entry.print(concat("Posted a click to window ", window, " at ", point.x, ", ", point.y, ", to ",
                     receiver, " at ", target->clientX, ", ", target->clientY));
  return Ok();
}

}  // namespace startlets

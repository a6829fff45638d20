// Putting windows in their place: the entry's `monitor`, `position` and
// `windowstate` read and checked, monitors numbered as `monitor` counts them,
// the rectangle worked out on the monitor's work area, and the placement
// carried out through the desktop seam and checked (the placement call first;
// moving the window and then setting its state, each waited for, where the
// system refuses that call or the window did not get there).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "startlets/config/records.hpp"
#include "startlets/platform/desktop.hpp"
#include "startlets/result.hpp"

namespace startlets {

// The `windowstate` of an entry; `leave` is "" (the state stays).
enum class WindowStateChoice : std::uint8_t { leave, normal, maximized, minimized };

// One of the four `position` values: pixels, or a percentage of the work
// area's width (left, width) or height (top, height).
struct PositionValue {
  bool percent = false;
  std::int64_t pixels = 0;
  double percentage = 0;
};

// The placement an entry asks for.
struct PlacementRequest {
  std::int64_t monitor = 0;  // 0: the monitor the window is on
  std::optional<std::array<PositionValue, 4>> position;
  WindowStateChoice state = WindowStateChoice::leave;

  // Whether the entry asks for any placement at all.
  bool active() const {
    return monitor != 0 || position.has_value() || state != WindowStateChoice::leave;
  }
};

// Reads `monitor`, `position` and `windowstate`. The error is
// "<key>: <what is wrong>", for example
// "position: the width '0' must be more than 0".
Result<PlacementRequest> placementRequestOf(const Entry& entry);

// "normal", "maximized" or "minimized"; "" for leave.
std::string_view windowStateName(WindowStateChoice state);
std::string_view windowShowName(WindowShow show);

// The monitors in the order `monitor` counts them: the primary one first,
// then the others from left to right, then from top to bottom; monitors at
// the same place keep the system's order. Element 0 is monitor 1.
std::vector<MonitorInfo> numberedMonitors(std::vector<MonitorInfo> monitors);

// The number (from 1) of the monitor that holds the largest part of
// `rect`: ties go to the lower number, and a rectangle on no monitor goes
// to the nearest one. 0 when there are no monitors.
int monitorNumberOf(const std::vector<MonitorInfo>& numbered, const Rect& rect);

// The rectangle that four position values give on a work area.
Rect rectFromPosition(const std::array<PositionValue, 4>& position, const Rect& workArea);

// Where a window goes: the monitor used, whether the configured monitor is
// missing (the primary one is used then), the visible frame to set and the
// state it ends in.
struct PlacementTarget {
  int monitorNumber = 0;
  bool monitorMissing = false;
  Rect frame;
  WindowShow show = WindowShow::normal;
};

// Works out the target of a window whose normal visible frame is
// `normalFrame`, currently shown as `show` on monitor `currentMonitor`:
// with `position`, the position on the target monitor's work area; without
// it, on another monitor, the same offset from the work area's top-left
// corner and the same size, both kept inside the work area; else the frame
// unchanged. `monitors` must not be empty.
PlacementTarget planPlacement(const PlacementRequest& request,
                              const std::vector<MonitorInfo>& monitors, const Rect& normalFrame,
                              int currentMonitor, WindowShow show);

// Where a window is: its visible frame (for a minimised window, the frame
// it comes back to) and its state.
struct WindowSpot {
  Rect frame;
  WindowShow show = WindowShow::normal;
};

// What a placement did, for the entry line.
struct PlacementDone {
  PlacementTarget target;
  // Set when the placement call was refused and the window was moved and
  // then shown instead: the system's message.
  std::optional<std::string> refusal;
  // Whether the window got there only on the second try.
  bool retried = false;
  // Set when the window was not seen where and as asked after the second
  // try either: where it is instead.
  std::optional<WindowSpot> missed;
};

// Why a window was not placed: its owner does not answer, the system names
// no monitor, the window no longer exists, or a call that the placement
// needs failed (`message` says which and what the system said).
struct PlacementFailure {
  enum class Kind { notResponding, noMonitors, gone, failed };
  Kind kind;
  std::string message;
};

// How long a window's owner has to answer before the window is left alone:
// the placement call waits for the owner, and a program that stopped
// handling messages would stop the runner for good.
inline constexpr std::int64_t kPlacementAnswerMs = 1000;

// Places the window as `request` asks and checks that it got there. First
// the placement call (it keeps the normal rectangle across minimising and
// maximising); where the system refuses it, or the window is not where and
// as asked afterwards, the placement goes in steps, each waited for: back
// to the normal state, the move, then the state (a state set while a move
// is still under way can be lost). A window not in place after that is
// placed in steps once more after a short pause; `missed` then says where
// it is if it still is not. Each step waits up to a second for the window
// to get there, looking every few milliseconds. The visible frame is
// placed: the invisible borders that the window manager adds are added
// around it.
Result<PlacementDone, PlacementFailure> placeWindowOnDesktop(Desktop& desktop, WindowHandle window,
                                                             const PlacementRequest& request);

// The visible frame of a window as it is now: the window manager's frame,
// or the outer rectangle where the window manager does not tell.
Rect currentFrame(Desktop& desktop, WindowHandle window);

// Why a window that was placed at `placedFrame` ending as `placedShow` needs
// placing again, or nullopt when it is still in place. The state counts only
// when `checkState` (the entry asks for a state and its action does not
// change the state itself); the rectangle only while the window is in the
// normal state and that is where it was placed. A window whose placement
// cannot be read has gone: nullopt, and the next look no longer lists it.
std::optional<std::string> placementDrift(Desktop& desktop, WindowHandle window,
                                          const Rect& placedFrame, WindowShow placedShow,
                                          bool checkState);

}  // namespace startlets

// The operations on top-level windows that the runners use, on top of the
// desktop seam.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "startlets/log/log_channel.hpp"
#include "startlets/platform/desktop.hpp"
#include "startlets/result.hpp"

namespace startlets {

// The visible and invisible top-level windows owned by `pid`, in enumeration
// order; logs "Getting windows for process: <pid>" on the general log.
std::vector<WindowHandle> getProcessWindows(Desktop& desktop, LogChannel& general,
                                            std::uint32_t pid);

bool isWindowVisible(Desktop& desktop, WindowHandle window);

// "window 4001 'Title' (other.exe)": a window with its title and the
// executable of its process ("process 812" when the list does not name it).
std::string windowDescription(Desktop& desktop, WindowHandle window);

// Minimises the window (it stays on the task bar, it is not hidden). A
// refused request is an error: "Error minimising window N: <system message>".
Status hideWindow(Desktop& desktop, WindowHandle window);

// Posts a close request and does not wait for the window to react. A
// refused request is an error: "Error closing window N: <system message>".
Status closeWindow(Desktop& desktop, WindowHandle window);

// Brings the window to the front and clicks the left button at (x, y) from
// its outer top-left corner, with 350 ms pauses before the cursor moves,
// before the button goes down and before it goes up. The whole click holds
// the desktop's mouse, so that clicks of different runners take turns. A
// rectangle that cannot be read, or a position outside the screen's 32-bit
// coordinates, is refused before anything happens. Just before the button
// goes down, the window must be in front, the window at the position must
// belong to it and the cursor must be at the position (the button presses
// wherever the cursor is); else nothing is pressed, and the error says what
// was found instead. These errors, and a cursor that could not be moved,
// end in "; nothing clicked". Once pressed, the button is always released;
// a cursor found elsewhere just before the release is an error ending in
// "; released elsewhere".
Status clickWindow(Desktop& desktop, LogChannel& general, WindowHandle window, std::int64_t x,
                   std::int64_t y);

// Clicks at (x, y) from the window's outer top-left corner without the
// cursor and without bringing the window to the front: posts the mouse
// messages of a left click (move, button down, button up) to the deepest
// visible, enabled child window at that position, at its client
// coordinates. The same rectangle and range rules as clickWindow; a
// position outside the window's client area (title bar, frame, beyond the
// window) is refused.
// Writes the window's rectangle on `general` and, once posted, "Posted a
// click to window N at X, Y, to ..." (naming the window that got it) on
// `entry`.
Status postClickWindow(Desktop& desktop, LogChannel& general, LogChannel& entry,
                       WindowHandle window, std::int64_t x, std::int64_t y);

}  // namespace startlets

// The operations on top-level windows that the runners use, on top of the
// desktop seam.
#pragma once

#include <cstdint>
#include <vector>

#include "startlets/log/log_channel.hpp"
#include "startlets/platform.hpp"
#include "startlets/result.hpp"

namespace startlets {

// The visible and invisible top-level windows owned by `pid`, in enumeration
// order; logs "Getting windows for process: <pid>" on the general log.
std::vector<WindowHandle> getProcessWindows(Desktop& desktop, LogChannel& general,
                                            std::uint32_t pid);

bool isWindowVisible(Desktop& desktop, WindowHandle window);

// Minimises the window (it stays on the task bar, it is not hidden).
void hideWindow(Desktop& desktop, WindowHandle window);

// Posts a close request and does not wait for the window to react.
void closeWindow(Desktop& desktop, WindowHandle window);

// Brings the window to the front and clicks the left button at (x, y) from
// its outer top-left corner, with 350 ms pauses before the cursor moves,
// before the button goes down and before it goes up. A position outside the
// screen's 32-bit coordinates is refused before anything happens; the error
// is a whole log message.
Status clickWindow(Desktop& desktop, LogChannel& general, WindowHandle window, std::int64_t x,
                   std::int64_t y);

}  // namespace startlets

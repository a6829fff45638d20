// The two commands that show the desktop as startlets sees it, for writing a
// configuration: --windows lists the monitors and the visible top-level
// windows; --capture writes a configuration that puts the user's programs
// back where they are now.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "startlets/platform/desktop.hpp"
#include "startlets/result.hpp"

namespace startlets {

// The text of --windows: the monitors as `monitor` numbers them (rectangle,
// work area, primary, DPI) and their set as the conditions of a layout
// ("monitors": 2, "primary": "1920x1080"), then every visible top-level window (handle,
// process ID, executable name, title, class, outer rectangle, monitor,
// state, and its `position` on that monitor; the app ID of a packaged
// app's window), optionally only those whose
// executable name matches `pattern` (the wildcards of the filters). Fails
// when the process list cannot be taken.
Result<std::string> windowsListing(Desktop& desktop, const std::optional<std::string>& pattern);

// What --capture writes besides the configuration: the programs left out.
struct Capture {
  std::string configuration;  // JSON, ending with a line end
  std::string notes;          // lines for standard error; may be empty
};

// A configuration for the desktop as it is: one entry per program that
// shows a visible, titled, unowned top-level window (neither the shell's
// nor this program's), with name, path, procname, flags (when the system
// tells the command line), and the monitor, position and state of its
// largest window. A packaged app's entry names the app by its app ID
// ("app") instead of a path, procname and flags. A folder window of the
// file manager whose folder the shell tells is an entry of its own that
// opens that folder, with the window's title as "windowtitle". A program
// whose path the system does not tell is left out with a note.
Result<Capture> captureConfiguration(Desktop& desktop);

}  // namespace startlets

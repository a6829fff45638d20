// The seam to the notification area: the icon of a resident instance, its
// tool tip and the notices that it shows. The menu's commands and a click on
// a notice come back as the host's events (resident_host.hpp). The Windows
// build implements it with the shell's notification icon; native tests
// record what was shown.
#pragma once

#include <cstdint>
#include <string>

#include "startlets/result.hpp"

namespace startlets {

// The commands of the icon's menu, in the menu's order.
enum class TrayCommand : std::uint8_t {
  putBack,            // "Put windows back now"
  openLog,            // "Open the log"
  editConfiguration,  // "Edit the configuration"
  runAgain,           // "Run the configuration again"
  exit,               // "Exit"
};

class NotificationArea {
 public:
  virtual ~NotificationArea() = default;
  // Adds the icon with `toolTip`, or, when it is there, changes its tool tip.
  // The error is the system's message (for one, no notification area exists
  // yet early in a logon).
  virtual Status showIcon(const std::string& toolTip) = 0;
  // Removes the icon, when it is there.
  virtual void removeIcon() = 0;
  // Shows a notice from the icon, which must be there. `title` and `text`
  // are shown as given: the caller keeps them short (the system shows at
  // most 63 and 255 characters).
  virtual Status showNotice(const std::string& title, const std::string& text) = 0;
};

}  // namespace startlets

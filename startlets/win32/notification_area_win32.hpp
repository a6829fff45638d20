// The notification area for real: the shell's notification icon of one
// window, with the program's own icon, its tool tip, its notices (balloons)
// and its menu. The shell reports what happens to the icon as the window's
// callback message; the owner of the window hands those to handleCallback.
#pragma once

#include <string>

#include "startlets/platform/notification_area.hpp"
#include "startlets/result.hpp"
#include "startlets/win32/windows_api.hpp"

namespace startlets::win32 {

// The program's icon: the first icon resource of both programs
// (version.rc.in), which Explorer shows for their files too.
inline constexpr int kProgramIconId = 1;

// What a callback message of the icon asked for.
enum class TrayCallback {
  none,          // nothing that concerns the owner (a mouse move, the tool tip)
  menuShown,     // the menu was shown; a chosen item comes as WM_COMMAND
  noticeClicked,  // the notice was clicked
  noticeGone,     // the notice timed out or was hidden without a click
};

class Win32NotificationArea : public NotificationArea {
 public:
  // The icon of `window` (one per window), reported as `callbackMessage`;
  // the menu's items get the command ids firstMenuId + TrayCommand (0: the
  // icon has no menu). Nothing is shown until showIcon.
  Win32NotificationArea(HWND window, UINT callbackMessage, UINT firstMenuId);
  ~Win32NotificationArea() override;
  Win32NotificationArea(const Win32NotificationArea&) = delete;
  Win32NotificationArea& operator=(const Win32NotificationArea&) = delete;

  Status showIcon(const std::string& toolTip) override;
  void removeIcon() override;
  Status showNotice(const std::string& title, const std::string& text) override;

  // The taskbar was created again and took every icon with it: the next
  // showIcon adds this one anew.
  void forgetIcon() { shown_ = false; }
  bool iconShown() const { return shown_; }

  // Handles one callback message (its wParam and lParam): shows the menu
  // on a right click or the context-menu key, and says what else happened.
  TrayCallback handleCallback(WPARAM wparam, LPARAM lparam);
  // Shows the menu at `x`, `y` (screen coordinates) until an item is chosen
  // or it is dismissed.
  void showMenu(int x, int y);

 private:
  HWND window_;
  UINT callbackMessage_;
  UINT firstMenuId_;
  HICON icon_ = nullptr;
  bool ownsIcon_ = false;
  bool shown_ = false;
  // The shell took version 4 of the callback (WM_CONTEXTMENU, the anchor
  // point in wParam); otherwise the older messages come.
  bool version4_ = false;
};

}  // namespace startlets::win32

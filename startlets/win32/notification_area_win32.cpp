#include "startlets/win32/notification_area_win32.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include "startlets/text/format.hpp"
#include "startlets/text/utf8.hpp"
#include "startlets/win32/tray_bindings.hpp"
#include "startlets/win32/win32_text.hpp"

namespace startlets::win32 {
namespace {

// One icon per window: the window and this number name it to the shell.
constexpr UINT kIconId = 1;

// The menu's items in TrayCommand order, with the letters that choose them
// from the keyboard.
constexpr const wchar_t* kMenuItems[] = {
    L"&Put windows back now",   L"Open the &log", L"&Edit the configuration",
    L"&Run the configuration again", L"E&xit",
};

NOTIFYICONDATAW iconData(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = kIconId;
  return data;
}

// Copies `text` into one of the structure's fixed fields, cut to fit with
// its terminating zero.
template <std::size_t N>
void copyInto(wchar_t (&field)[N], const std::string& text) {
  const std::u16string wide = utf8ToUtf16(text);
  const std::u16string_view kept = cutUtf16(wide, N - 1);
  std::copy(kept.begin(), kept.end(), std::begin(field));
  field[kept.size()] = L'\0';
}

// The reason of a failed Shell_NotifyIconW: the shell sets no error code
// when no notification area answers at all.
std::string refusal(const char* what, DWORD code) {
  if (code == ERROR_SUCCESS) return concat(what, ": no notification area answered");
  return concat(what, ": ", systemMessage(code));
}

}  // namespace

Win32NotificationArea::Win32NotificationArea(HWND window, UINT callbackMessage, UINT firstMenuId)
    : window_(window), callbackMessage_(callbackMessage), firstMenuId_(firstMenuId) {}

Win32NotificationArea::~Win32NotificationArea() {
  removeIcon();
  if (ownsIcon_) trayFunctions().value()->DestroyIcon(icon_);
}

Status Win32NotificationArea::showIcon(const std::string& toolTip) {
  auto functions = trayFunctions();
  if (!functions) return functions.error();
  const TrayFunctions& f = *functions.value();
  NOTIFYICONDATAW data = iconData(window_);
  data.uFlags = NIF_TIP | NIF_SHOWTIP;
  copyInto(data.szTip, toolTip);
  // A shell that lost the icon without saying so refuses the change: the
  // icon is then added again.
  if (shown_ && f.Shell_NotifyIconW(NIM_MODIFY, &data)) return Ok();
  shown_ = false;
  if (!icon_) {
    // The small-icon size of the system (16 px at 100 %, more at higher
    // scales); a program without the resource (a test program) shows the
    // system's application icon.
    icon_ = static_cast<HICON>(f.LoadImageW(
        GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON,
        f.GetSystemMetrics(SM_CXSMICON), f.GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    ownsIcon_ = icon_ != nullptr;
    if (!icon_) icon_ = f.LoadIconW(nullptr, IDI_APPLICATION);
  }
  data.uFlags |= NIF_MESSAGE | NIF_ICON;
  data.uCallbackMessage = callbackMessage_;
  data.hIcon = icon_;
  SetLastError(ERROR_SUCCESS);
  if (!f.Shell_NotifyIconW(NIM_ADD, &data)) {
    return Error{refusal("the icon was not added", GetLastError())};
  }
  shown_ = true;
  data.uVersion = NOTIFYICON_VERSION_4;
  version4_ = f.Shell_NotifyIconW(NIM_SETVERSION, &data) != FALSE;
  return Ok();
}

void Win32NotificationArea::removeIcon() {
  if (!shown_) return;
  NOTIFYICONDATAW data = iconData(window_);
  trayFunctions().value()->Shell_NotifyIconW(NIM_DELETE, &data);
  shown_ = false;
}

Status Win32NotificationArea::showNotice(const std::string& title, const std::string& text) {
  if (!shown_) return Error{"the icon is not shown"};
  NOTIFYICONDATAW data = iconData(window_);
  data.uFlags = NIF_INFO;
  copyInto(data.szInfoTitle, title);
  // An empty text takes the notice away instead of showing it.
  copyInto(data.szInfo, text.empty() ? title : text);
  // The warning sign: the notices tell of errors.
  data.dwInfoFlags = NIIF_WARNING;
  SetLastError(ERROR_SUCCESS);
  if (!trayFunctions().value()->Shell_NotifyIconW(NIM_MODIFY, &data)) {
    return Error{refusal("the notice was not shown", GetLastError())};
  }
  return Ok();
}

TrayCallback Win32NotificationArea::handleCallback(WPARAM wparam, LPARAM lparam) {
  // Version 4 puts the event in the low word (the icon's number in the high
  // one) and the point of a menu request in wParam; the older versions pass
  // the mouse message itself.
  const UINT event = version4_ ? LOWORD(lparam) : static_cast<UINT>(lparam);
  switch (event) {
    case WM_CONTEXTMENU:
      if (version4_ && firstMenuId_ != 0) {
        showMenu(static_cast<short>(LOWORD(wparam)), static_cast<short>(HIWORD(wparam)));
        return TrayCallback::menuShown;
      }
      break;
    case WM_RBUTTONUP:
      // Version 4 follows the button with WM_CONTEXTMENU, which shows it.
      if (!version4_ && firstMenuId_ != 0) {
        POINT at{};
        trayFunctions().value()->GetCursorPos(&at);
        showMenu(at.x, at.y);
        return TrayCallback::menuShown;
      }
      break;
    case NIN_BALLOONUSERCLICK:
      return TrayCallback::noticeClicked;
    case NIN_BALLOONTIMEOUT:
    case NIN_BALLOONHIDE:
      return TrayCallback::noticeGone;
    default:
      break;
  }
  return TrayCallback::none;
}

void Win32NotificationArea::showMenu(int x, int y) {
  if (firstMenuId_ == 0) return;
  const TrayFunctions& f = *trayFunctions().value();
  HMENU menu = f.CreatePopupMenu();
  if (!menu) return;
  for (std::size_t i = 0; i < std::size(kMenuItems); ++i) {
    // Exit stands apart from the rest.
    if (i + 1 == std::size(kMenuItems)) f.AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    f.AppendMenuW(menu, MF_STRING, firstMenuId_ + i, kMenuItems[i]);
  }
  // The menu closes when the user clicks elsewhere only if its window is in
  // the foreground; the message posted after lets the next menu open at
  // the first click. Both as the system's documentation of the call asks.
  f.SetForegroundWindow(window_);
  const UINT align = f.GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  f.TrackPopupMenu(menu, align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, x, y, 0, window_, nullptr);
  f.PostMessageW(window_, WM_NULL, 0, 0);
  f.DestroyMenu(menu);
}

}  // namespace startlets::win32

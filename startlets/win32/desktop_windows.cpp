// The desktop's windows and monitors: listing, showing, closing, clicking
// and placing windows, and the monitors they are placed on. Every call of
// the windowing library goes through the bound table (user32_bindings.hpp);
// the window manager's and the DPI calls through the optional one.
#include "startlets/win32/desktop_win32.hpp"

#include <utility>
#include <vector>

#include "startlets/text/format.hpp"
#include "startlets/win32/user32_bindings.hpp"
#include "startlets/win32/win32_text.hpp"
#include "startlets/win32/windows_api.hpp"

namespace startlets::win32 {
namespace {

static_assert(kShowMinimize == SW_MINIMIZE);
static_assert(kCloseMessage == WM_CLOSE);
static_assert(kLeftButtonDown == MOUSEEVENTF_LEFTDOWN);
static_assert(kLeftButtonUp == MOUSEEVENTF_LEFTUP);
static_assert(kShowNormal == SW_SHOWNORMAL);
static_assert(kShowMinimized == SW_SHOWMINIMIZED);
static_assert(kShowMaximized == SW_SHOWMAXIMIZED);
static_assert(kShowNoActivate == SW_SHOWNOACTIVATE);
static_assert(kShowMinNoActive == SW_SHOWMINNOACTIVE);
static_assert(kShowRestore == SW_RESTORE);
static_assert(kMouseMoveMessage == WM_MOUSEMOVE);
static_assert(kLeftButtonDownMessage == WM_LBUTTONDOWN);
static_assert(kLeftButtonUpMessage == WM_LBUTTONUP);
static_assert(kLeftButtonHeld == MK_LBUTTON);

HWND toHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle toHandle(HWND window) { return reinterpret_cast<WindowHandle>(window); }

// The last error as the seam reports failures: the system's message.
Error lastError() { return Error{systemMessage(GetLastError())}; }

BOOL CALLBACK collectWindow(HWND window, LPARAM context) {
  reinterpret_cast<std::vector<WindowHandle>*>(context)->push_back(
      reinterpret_cast<WindowHandle>(window));
  return TRUE;  // always go on: every window is listed
}

// DWMWA_EXTENDED_FRAME_BOUNDS and MDT_EFFECTIVE_DPI, without the headers of
// the optional libraries.
constexpr DWORD kExtendedFrameBounds = 9;
constexpr int kEffectiveDpi = 0;

// The rectangle moved by (dx, dy): plain arithmetic, which needs no call
// of the windowing library.
RECT shifted(const RECT& r, LONG dx, LONG dy) {
  return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

Rect toRect(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

struct MonitorCollection {
  const WindowFunctions& functions;
  const OptionalFunctions& optional;
  std::vector<MonitorInfo> monitors;
  std::optional<Error> failure;  // a monitor that could not be read ends the list
};

BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM context) {
  auto* collection = reinterpret_cast<MonitorCollection*>(context);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!collection->functions.GetMonitorInfoW(monitor, &info)) {
    collection->failure = Error{concat("GetMonitorInfoW: ", systemMessage(GetLastError()))};
    return FALSE;
  }
  MonitorInfo found{toRect(info.rcMonitor), toRect(info.rcWork),
                    (info.dwFlags & MONITORINFOF_PRIMARY) != 0, 96};
  UINT dpiX = 0, dpiY = 0;
  // Without the call (before Windows 8.1) every monitor has the system's
  // DPI, which is 96 unless the user changed it for the whole system.
  if (collection->optional.GetDpiForMonitor &&
      collection->optional.GetDpiForMonitor(monitor, kEffectiveDpi, &dpiX, &dpiY) == S_OK) {
    found.dpi = dpiX;
  }
  collection->monitors.push_back(found);
  return TRUE;
}

}  // namespace

std::vector<TopLevelWindow> Win32Desktop::topLevelWindows() {
  std::vector<TopLevelWindow> windows;
  for (const WindowHandle handle : topLevelWindowHandles()) {
    windows.push_back(TopLevelWindow{handle, windowProcessId(handle)});
  }
  return windows;
}

std::vector<WindowHandle> Win32Desktop::topLevelWindowHandles() {
  // The top-level windows of this thread's desktop, as EnumWindows lists
  // them. Under Wine this asks the server once, where EnumWindows asks it
  // once more for every window.
  std::vector<WindowHandle> handles;
  functions_.EnumDesktopWindows(functions_.GetThreadDesktop(GetCurrentThreadId()), collectWindow,
                                reinterpret_cast<LPARAM>(&handles));
  return handles;
}

std::uint32_t Win32Desktop::windowProcessId(WindowHandle window) {
  DWORD owner = 0;
  functions_.GetWindowThreadProcessId(toHwnd(window), &owner);
  return owner;
}

bool Win32Desktop::isWindowVisible(WindowHandle window) {
  return functions_.IsWindowVisible(toHwnd(window)) != 0;
}

Status Win32Desktop::showWindow(WindowHandle window, int command) {
  SetLastError(ERROR_SUCCESS);
  if (functions_.ShowWindowAsync(toHwnd(window), command)) return Ok();
  // For a window of this thread the call is a plain show-window call, whose
  // zero only says that the window was hidden before.
  if (GetLastError() == ERROR_SUCCESS) return Ok();
  return lastError();
}

Status Win32Desktop::postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                                 std::intptr_t lparam) {
  if (functions_.PostMessageA(toHwnd(window), message, wparam, lparam)) return Ok();
  return lastError();
}

Result<Rect> Win32Desktop::windowRect(WindowHandle window) {
  RECT rect{0, 0, 0, 0};
  if (!functions_.GetWindowRect(toHwnd(window), &rect)) return lastError();
  return Rect{rect.left, rect.top, rect.right, rect.bottom};
}

void Win32Desktop::setForegroundWindow(WindowHandle window) {
  functions_.SetForegroundWindow(toHwnd(window));
}

WindowHandle Win32Desktop::foregroundWindow() { return toHandle(functions_.GetForegroundWindow()); }

WindowHandle Win32Desktop::topLevelWindowAt(ScreenPoint point) {
  const HWND under = functions_.WindowFromPoint(POINT{point.x, point.y});
  if (under == nullptr) return 0;
  return toHandle(functions_.GetAncestor(under, GA_ROOT));
}

std::optional<ClickTarget> Win32Desktop::clickTargetAt(WindowHandle window, ScreenPoint point) {
  HWND current = toHwnd(window);
  POINT client{point.x, point.y};
  RECT area{0, 0, 0, 0};
  if (!functions_.ScreenToClient(current, &client) || !functions_.GetClientRect(current, &area) ||
      client.x < area.left || client.x >= area.right || client.y < area.top ||
      client.y >= area.bottom) {
    return std::nullopt;
  }
  // Down through the child windows under the position, skipping hidden and
  // disabled ones, as the system would route a click; a window whose
  // children do not cover the position is the target itself.
  for (;;) {
    const HWND child =
        functions_.ChildWindowFromPointEx(current, client, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
    if (child == nullptr || child == current) break;
    POINT inChild{point.x, point.y};
    if (!functions_.ScreenToClient(child, &inChild)) break;
    current = child;
    client = inChild;
  }
  return ClickTarget{toHandle(current), static_cast<std::int32_t>(client.x),
                     static_cast<std::int32_t>(client.y)};
}

std::unique_lock<std::mutex> Win32Desktop::holdMouse() { return std::unique_lock(mouse_); }

Status Win32Desktop::setCursorPos(std::int32_t x, std::int32_t y) {
  if (functions_.SetCursorPos(x, y)) return Ok();
  return lastError();
}

Result<ScreenPoint> Win32Desktop::cursorPos() {
  POINT point{0, 0};
  if (!functions_.GetCursorPos(&point)) return lastError();
  return ScreenPoint{static_cast<std::int32_t>(point.x), static_cast<std::int32_t>(point.y)};
}

void Win32Desktop::mouseEvent(std::uint32_t flags, std::int32_t dx, std::int32_t dy) {
  functions_.mouse_event(flags, static_cast<DWORD>(dx), static_cast<DWORD>(dy), 0, 0);
}

std::string Win32Desktop::windowTitle(WindowHandle window) {
  // For another process's window both calls read the stored caption and
  // send no message, so a window that stopped answering cannot hold us up.
  // The whole title is read, however long. The buffer has room for one
  // unit more than the length: when that fills too, the title grew between
  // the two calls, and it is read again.
  std::wstring title;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int length = functions_.GetWindowTextLengthW(toHwnd(window));
    if (length <= 0) return std::string();
    title.assign(static_cast<std::size_t>(length) + 2, L'\0');
    const int copied =
        functions_.GetWindowTextW(toHwnd(window), title.data(), static_cast<int>(title.size()));
    title.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    if (copied <= length) break;
  }
  return narrowReplacing(title);
}

std::string Win32Desktop::windowClass(WindowHandle window) {
  wchar_t buffer[257];  // class names are at most 256 characters
  const int length = functions_.GetClassNameW(toHwnd(window), buffer, 257);
  return narrowReplacing(
      std::wstring_view(buffer, length > 0 ? static_cast<std::size_t>(length) : 0));
}

bool Win32Desktop::isWindowMinimized(WindowHandle window) {
  return functions_.IsIconic(toHwnd(window)) != 0;
}

Result<std::vector<MonitorInfo>> Win32Desktop::monitors() {
  MonitorCollection collection{functions_, optionalFunctions(), {}, std::nullopt};
  const BOOL listed = functions_.EnumDisplayMonitors(nullptr, nullptr, collectMonitor,
                                                     reinterpret_cast<LPARAM>(&collection));
  if (collection.failure) return *collection.failure;
  if (!listed) return Error{concat("EnumDisplayMonitors: ", systemMessage(GetLastError()))};
  return std::move(collection.monitors);
}

std::optional<Rect> Win32Desktop::visibleFrame(WindowHandle window) {
  if (!optionalFunctions().DwmGetWindowAttribute) return std::nullopt;
  RECT frame{};
  if (optionalFunctions().DwmGetWindowAttribute(toHwnd(window), kExtendedFrameBounds, &frame,
                                                sizeof frame) != S_OK) {
    return std::nullopt;
  }
  return toRect(frame);
}

Result<POINT> Win32Desktop::workspaceOffset(WindowHandle window, const RECT& rect) {
  // Workspace coordinates start at the top-left corner of the work area of
  // the monitor that the rectangle is on, except for tool windows, whose
  // are screen coordinates.
  if (functions_.GetWindowLongPtrW(toHwnd(window), GWL_EXSTYLE) & WS_EX_TOOLWINDOW) {
    return POINT{0, 0};
  }
  // The nearest monitor always exists; reading it fails only when it went
  // away in between, and then the offset is unknown.
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!functions_.GetMonitorInfoW(functions_.MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST),
                                  &info)) {
    return Error{concat("GetMonitorInfoW: ", systemMessage(GetLastError()))};
  }
  return POINT{info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
}

Result<WindowPlacement> Win32Desktop::windowPlacement(WindowHandle window) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!functions_.GetWindowPlacement(toHwnd(window), &placement)) {
    return Error{concat("GetWindowPlacement: ", systemMessage(GetLastError()))};
  }
  RECT normal = placement.rcNormalPosition;
  const auto offset = workspaceOffset(window, normal);
  if (!offset) return offset.error();
  normal = shifted(normal, offset.value().x, offset.value().y);
  WindowShow show = WindowShow::normal;
  if (placement.showCmd == SW_SHOWMINIMIZED || functions_.IsIconic(toHwnd(window))) {
    show = WindowShow::minimized;
  } else if (placement.showCmd == SW_SHOWMAXIMIZED) {
    show = WindowShow::maximized;
  }
  return WindowPlacement{show, toRect(normal)};
}

Status Win32Desktop::setWindowPlacement(WindowHandle window, const Rect& normal, int showCommand) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!functions_.GetWindowPlacement(toHwnd(window), &placement)) {
    return Error{concat("GetWindowPlacement: ", systemMessage(GetLastError()))};
  }
  RECT rect{normal.Left, normal.Top, normal.Right, normal.Bottom};
  const auto offset = workspaceOffset(window, rect);
  if (!offset) return offset.error();
  rect = shifted(rect, -offset.value().x, -offset.value().y);
  placement.rcNormalPosition = rect;
  placement.showCmd = static_cast<UINT>(showCommand);
  placement.flags &= ~static_cast<UINT>(WPF_SETMINPOSITION);
  SetLastError(ERROR_SUCCESS);
  if (!functions_.SetWindowPlacement(toHwnd(window), &placement)) {
    const DWORD code = GetLastError();
    return Error{code == ERROR_SUCCESS ? std::string("SetWindowPlacement: refused")
                                       : concat("SetWindowPlacement: ", systemMessage(code))};
  }
  return Ok();
}

Status Win32Desktop::moveWindow(WindowHandle window, const Rect& outer) {
  if (!functions_.SetWindowPos(toHwnd(window), nullptr, outer.Left, outer.Top,
                               outer.Right - outer.Left, outer.Bottom - outer.Top,
                               SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS)) {
    return Error{concat("SetWindowPos: ", systemMessage(GetLastError()))};
  }
  return Ok();
}

bool Win32Desktop::isWindowResponding(WindowHandle window, std::int64_t milliseconds) {
  DWORD_PTR result = 0;
  return functions_.SendMessageTimeoutW(toHwnd(window), WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                        static_cast<UINT>(milliseconds), &result) != 0;
}

WindowHandle Win32Desktop::ownerWindow(WindowHandle window) {
  return reinterpret_cast<WindowHandle>(functions_.GetWindow(toHwnd(window), GW_OWNER));
}

std::vector<WindowHandle> Win32Desktop::shellWindows() {
  std::vector<WindowHandle> windows;
  auto add = [&](HWND window) {
    if (window != nullptr) windows.push_back(reinterpret_cast<WindowHandle>(window));
  };
  add(functions_.GetShellWindow());
  add(GetConsoleWindow());
  for (const wchar_t* taskbar : {L"Shell_TrayWnd", L"Shell_SecondaryTrayWnd"}) {
    for (HWND found = functions_.FindWindowExW(nullptr, nullptr, taskbar, nullptr);
         found != nullptr; found = functions_.FindWindowExW(nullptr, found, taskbar, nullptr)) {
      add(found);
    }
  }
  return windows;
}

}  // namespace startlets::win32

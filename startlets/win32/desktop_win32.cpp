#include "startlets/win32/desktop_win32.hpp"

#include <cstring>
#include <new>
#include <utility>

#include "startlets/text/format.hpp"
#include "startlets/win32/handle.hpp"
#include "startlets/win32/user32_bindings.hpp"
#include "startlets/win32/shortcut_win32.hpp"
#include "startlets/win32/win32_text.hpp"
#include "startlets/win32/windows_api.hpp"
// The process snapshot declarations need <windows.h> first.
#include <tlhelp32.h>

namespace startlets::win32 {
namespace {

static_assert(sizeof(PROCESSENTRY32W) == sizeof(ProcessEntry32W),
              "the snapshot record must mirror the platform's process entry");
static_assert(offsetof(PROCESSENTRY32W, th32ProcessID) == offsetof(ProcessEntry32W, th32ProcessID));
static_assert(offsetof(PROCESSENTRY32W, th32ParentProcessID) ==
              offsetof(ProcessEntry32W, th32ParentProcessID));
static_assert(offsetof(PROCESSENTRY32W, szExeFile) == offsetof(ProcessEntry32W, szExeFile));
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

IntegrityLevelError integrityError(DWORD code) {
  return IntegrityLevelError{code == ERROR_ACCESS_DENIED, systemMessage(code)};
}

// The integrity level of the process's access token: the last part of the
// token's mandatory label.
Result<std::uint32_t, IntegrityLevelError> tokenIntegrityLevel(HANDLE process) {
  HANDLE rawToken = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &rawToken)) return integrityError(GetLastError());
  OwnedHandle token(rawToken);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenIntegrityLevel, nullptr, 0, &size);
  if (size == 0) return integrityError(GetLastError());
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token.get(), TokenIntegrityLevel, buffer.data(), size, &size)) {
    return integrityError(GetLastError());
  }
  const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data());
  const UCHAR parts = *GetSidSubAuthorityCount(label->Label.Sid);
  if (parts == 0) return integrityError(ERROR_INVALID_SID);
  return static_cast<std::uint32_t>(*GetSidSubAuthority(label->Label.Sid, parts - 1U));
}

// Opens a path for attribute queries only, following symbolic links; a
// directory opens too.
OwnedHandle openForQuery(const std::string& path) {
  return OwnedHandle(CreateFileW(widen(path).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

BOOL CALLBACK collectWindow(HWND window, LPARAM context) {
  reinterpret_cast<std::vector<WindowHandle>*>(context)->push_back(
      reinterpret_cast<WindowHandle>(window));
  return TRUE;  // always go on: every window is listed
}

// A handle on the null device that a started program inherits.
OwnedHandle openNullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return OwnedHandle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// ---- placement and desktop listings ----
// DWMWA_EXTENDED_FRAME_BOUNDS and MDT_EFFECTIVE_DPI, without the headers of
// the optional libraries.
constexpr DWORD kExtendedFrameBounds = 9;
constexpr int kEffectiveDpi = 0;
// ProcessCommandLineInformation of NtQueryInformationProcess: the answer is
// a counted UTF-16 string followed by its text.
constexpr int kProcessCommandLineInformation = 60;
struct CountedText {
  USHORT Length;
  USHORT MaximumLength;
  PWSTR Buffer;
};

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

// ---- placement and desktop listings ----
Result<std::vector<MonitorInfo>> Win32Desktop::monitors() {
  MonitorCollection collection{functions_, optional_, {}, std::nullopt};
  const BOOL listed = functions_.EnumDisplayMonitors(nullptr, nullptr, collectMonitor,
                                                     reinterpret_cast<LPARAM>(&collection));
  if (collection.failure) return *collection.failure;
  if (!listed) return Error{concat("EnumDisplayMonitors: ", systemMessage(GetLastError()))};
  return std::move(collection.monitors);
}

std::optional<Rect> Win32Desktop::visibleFrame(WindowHandle window) {
  if (!optional_.DwmGetWindowAttribute) return std::nullopt;
  RECT frame{};
  if (optional_.DwmGetWindowAttribute(toHwnd(window), kExtendedFrameBounds, &frame, sizeof frame) !=
      S_OK) {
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
  OffsetRect(&normal, offset.value().x, offset.value().y);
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
  OffsetRect(&rect, -offset.value().x, -offset.value().y);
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

std::optional<std::string> Win32Desktop::processImagePath(std::uint32_t pid) {
  OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.valid()) return std::nullopt;
  std::wstring path(32768, L'\0');
  DWORD length = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process.get(), 0, path.data(), &length)) return std::nullopt;
  path.resize(length);
  return narrow(path);
}

std::optional<std::string> Win32Desktop::processCommandLine(std::uint32_t pid) {
  if (!optional_.NtQueryInformationProcess) return std::nullopt;
  OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, pid));
  if (!process.valid()) {
    process = OwnedHandle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  }
  if (!process.valid()) return std::nullopt;
  // Windows 8.1 and later answer with the command line itself.
  ULONG size = 0;
  optional_.NtQueryInformationProcess(process.get(), kProcessCommandLineInformation, nullptr, 0,
                                      &size);
  if (size >= sizeof(CountedText)) {
    std::vector<unsigned char> buffer(size);
    if (optional_.NtQueryInformationProcess(process.get(), kProcessCommandLineInformation,
                                            buffer.data(), size, &size) >= 0) {
      CountedText text;
      std::memcpy(&text, buffer.data(), sizeof text);
      if (text.Buffer == nullptr) return std::string();
      return narrow(std::wstring_view(text.Buffer, text.Length / sizeof(wchar_t)));
    }
  }
  // Elsewhere (older systems, Wine) the process's own start-up parameters
  // hold it: its environment block's process parameters, found through the
  // basic information, in the 64-bit layout.
  struct BasicInformation {
    LONG ExitStatus;
    void* PebBaseAddress;
    ULONG_PTR AffinityMask, BasePriority, UniqueProcessId, InheritedFromUniqueProcessId;
  } basic{};
  constexpr std::size_t kParametersInPeb = 0x20;
  constexpr std::size_t kCommandLineInParameters = 0x70;
  if (optional_.NtQueryInformationProcess(process.get(), 0, &basic, sizeof basic, nullptr) < 0 ||
      basic.PebBaseAddress == nullptr) {
    return std::nullopt;
  }
  auto read = [&](const void* at, void* into, std::size_t bytes) {
    SIZE_T got = 0;
    return ReadProcessMemory(process.get(), at, into, bytes, &got) && got == bytes;
  };
  const unsigned char* parameters = nullptr;
  CountedText text{};
  if (!read(static_cast<const unsigned char*>(basic.PebBaseAddress) + kParametersInPeb, &parameters,
            sizeof parameters) ||
      parameters == nullptr || !read(parameters + kCommandLineInParameters, &text, sizeof text)) {
    return std::nullopt;
  }
  std::wstring line(text.Length / sizeof(wchar_t), L'\0');
  if (!line.empty() && !read(text.Buffer, line.data(), line.size() * sizeof(wchar_t))) {
    return std::nullopt;
  }
  return narrow(line);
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

std::uint32_t Win32Desktop::currentProcessId() { return GetCurrentProcessId(); }
// ---- end of placement and desktop listings ----

std::optional<std::string> Win32Desktop::getenv(const std::string& name) {
  const std::wstring wideName = widen(name);
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return narrow(value);
    }
    value.assign(length, L'\0');
  }
}

std::vector<std::string> Win32Desktop::environment() {
  std::vector<std::string> items;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return items;
  for (const wchar_t* item = block; *item != L'\0'; item += std::wcslen(item) + 1) {
    items.push_back(narrow(item));
  }
  FreeEnvironmentStringsW(block);
  return items;
}

FileKind Win32Desktop::fileKind(const std::string& path) {
  OwnedHandle file = openForQuery(path);
  BY_HANDLE_FILE_INFORMATION info;
  if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)) return FileKind::missing;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::directory : FileKind::file;
}

bool Win32Desktop::sameFile(const std::string& a, const std::string& b) {
  OwnedHandle first = openForQuery(a);
  OwnedHandle second = openForQuery(b);
  BY_HANDLE_FILE_INFORMATION x, y;
  if (!first.valid() || !second.valid() || !GetFileInformationByHandle(first.get(), &x) ||
      !GetFileInformationByHandle(second.get(), &y)) {
    return false;
  }
  return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

Result<std::string> Win32Desktop::fullPath(const std::string& path) {
  auto full = win32::fullPath("find", widen(path));
  if (!full) return full.error();
  return narrow(full.value());
}

Status Win32Desktop::checkExists(const std::string& path) {
  OwnedHandle file = openForQuery(path);
  if (!file.valid()) return Error{systemMessage(GetLastError())};
  return Ok();
}

Result<std::string, FileError> Win32Desktop::readFile(const std::string& path) {
  // Directories open too (backup semantics), so that they can be told apart
  // from files that cannot be opened.
  OwnedHandle file(CreateFileW(widen(path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return FileError{FileStep::open, systemMessage(GetLastError())};
  // Only a regular file is read: a device or a pipe may never end its input.
  switch (GetFileType(file.get())) {
    case FILE_TYPE_DISK:
      break;
    case FILE_TYPE_CHAR:
      return FileError{FileStep::open, "not a regular file (a device)"};
    case FILE_TYPE_PIPE:
      return FileError{FileStep::open, "not a regular file (a pipe)"};
    default:
      return FileError{FileStep::open, "not a regular file"};
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(file.get(), &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return FileError{FileStep::open, "is a directory"};
  }
  std::string content;
  LARGE_INTEGER size{};
  try {
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
      content.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    char buffer[1 << 16];
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
        return FileError{FileStep::read, systemMessage(GetLastError())};
      }
      if (got == 0) break;
      content.append(buffer, got);
    }
  } catch (const std::bad_alloc&) {
    return FileError{FileStep::read, "file too large to hold in memory"};
  }
  return content;
}

Result<std::string> Win32Desktop::computerName() {
  // The host name that Settings and "hostname" show, in its full length
  // (the NetBIOS name is cut to 15 characters and upper-cased).
  DWORD size = 0;
  GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
  std::wstring name(size, L'\0');
  if (size == 0 || !GetComputerNameExW(ComputerNameDnsHostname, name.data(), &size)) {
    return Error{concat("GetComputerNameExW: ", systemMessage(GetLastError()))};
  }
  name.resize(size);
  return narrow(name);
}

// ---- shortcuts ----
Result<ShortcutTarget> Win32Desktop::resolveShortcut(const std::string& path) {
  return readShortcut(path);
}

Result<std::vector<ProcessEntry32W>> Win32Desktop::processList() {
  OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) {
    return Error{concat("CreateToolhelp32Snapshot: ", systemMessage(GetLastError()))};
  }
  std::vector<ProcessEntry32W> processes;
  PROCESSENTRY32W entry;
  std::memset(&entry, 0, sizeof entry);
  entry.dwSize = sizeof(PROCESSENTRY32W);
  // Only "no more processes" ends the list: any other failed fetch, the
  // first one included, is an error rather than a list cut short, which
  // would make a running program look absent and be started twice.
  const char* call = "Process32FirstW";
  for (BOOL fetched = Process32FirstW(snapshot.get(), &entry); fetched;
       fetched = Process32NextW(snapshot.get(), &entry)) {
    ProcessEntry32W copy;
    std::memcpy(&copy, &entry, sizeof copy);
    processes.push_back(copy);
    call = "Process32NextW";
  }
  if (const DWORD failure = GetLastError(); failure != ERROR_NO_MORE_FILES) {
    return Error{concat(call, ": ", systemMessage(failure))};
  }
  return processes;
}

std::vector<TopLevelWindow> Win32Desktop::topLevelWindows() {
  std::vector<TopLevelWindow> windows;
  for (const WindowHandle handle : topLevelWindowHandles()) {
    windows.push_back(TopLevelWindow{handle, windowOwner(handle)});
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

std::uint32_t Win32Desktop::windowOwner(WindowHandle window) {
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

std::uint32_t Win32Desktop::windowProcessId(WindowHandle window) {
  DWORD owner = 0;
  functions_.GetWindowThreadProcessId(toHwnd(window), &owner);
  return owner;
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

std::optional<std::uint64_t> Win32Desktop::processCreationTime(std::uint32_t pid) {
  OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  FILETIME created, exited, kernel, user;
  if (!process.valid() || !GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) {
    return std::nullopt;
  }
  return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

Result<std::uint32_t, IntegrityLevelError> Win32Desktop::processIntegrityLevel(std::uint32_t pid) {
  OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.valid()) return integrityError(GetLastError());
  return tokenIntegrityLevel(process.get());
}

Result<std::uint32_t, IntegrityLevelError> Win32Desktop::ownIntegrityLevel() {
  return tokenIntegrityLevel(GetCurrentProcess());
}

std::int64_t Win32Desktop::steadyMilliseconds() {
  return static_cast<std::int64_t>(GetTickCount64());
}

void Win32Desktop::sleepMilliseconds(std::int64_t milliseconds) {
  // Sleep takes 32 bits and treats all ones as forever: go in day-long steps.
  constexpr std::int64_t kStep = 24LL * 60 * 60 * 1000;
  while (milliseconds > 0) {
    const std::int64_t step = milliseconds < kStep ? milliseconds : kStep;
    Sleep(static_cast<DWORD>(step));
    milliseconds -= step;
  }
}

Result<std::uint32_t> Win32Desktop::startProcess(const ProcessLaunch& launch) {
  OwnedHandle input = openNullDevice(GENERIC_READ);
  if (!input.valid()) return systemError("open", "NUL", GetLastError());
  OwnedHandle output = openNullDevice(GENERIC_WRITE);
  if (!output.valid()) return systemError("open", "NUL", GetLastError());

  // Only the two null-device handles may be inherited, whatever else is
  // inheritable in this process at the moment (other runners start too).
  HANDLE inherited[] = {input.get(), output.get()};
  SIZE_T listSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<unsigned char> listMemory(listSize);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &listSize)) {
    return systemError("CreateProcess", launch.program, GetLastError());
  }
  struct ListGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListGuard() { DeleteProcThreadAttributeList(list); }
  } listGuard{attributes};
  if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 sizeof inherited, nullptr, nullptr)) {
    return systemError("CreateProcess", launch.program, GetLastError());
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = output.get();
  startup.StartupInfo.hStdError = output.get();
  if (launch.showWindow) {
    startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = *launch.showWindow;
  }
  startup.lpAttributeList = attributes;

  // The system may not write to the block, but takes a non-const pointer.
  std::u16string environmentBlock = launch.environmentBlock;

  const std::wstring program = widen(launch.program);
  std::wstring commandLine = widen(launch.commandLine);  // CreateProcessW may write to it
  const std::wstring workdir = widen(launch.workdir);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                      reinterpret_cast<wchar_t*>(environmentBlock.data()),
                      workdir.empty() ? nullptr : workdir.c_str(), &startup.StartupInfo,
                      &started)) {
    return systemError("CreateProcess", launch.program, GetLastError());
  }
  // The program is not ours to wait for or stop.
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return static_cast<std::uint32_t>(started.dwProcessId);
}

}  // namespace startlets::win32

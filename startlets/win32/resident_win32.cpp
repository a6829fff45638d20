#include "startlets/win32/resident_win32.hpp"

#include <deque>
#include <limits>

#include "startlets/resident/instance_key.hpp"
#include "startlets/text/format.hpp"
#include "startlets/win32/hidden_window.hpp"
#include "startlets/win32/library_binding.hpp"
#include "startlets/win32/tray_bindings.hpp"
#include "startlets/win32/win32_text.hpp"

namespace startlets::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"startlets.resident";
// The requests of other startlets processes to the hidden window; wParam is
// the asking process's ID.
constexpr UINT kApplyMessage = WM_APP + 0x51;
constexpr UINT kEndMessage = WM_APP + 0x52;  // lParam 1: a new --stay takes over
// Posted by the console's control handler: wParam 0 Ctrl+C, 1 closed.
constexpr UINT kConsoleMessage = WM_APP + 0x53;

// Session-change codes (the system's numbers).
constexpr WPARAM kConsoleConnect = 0x1, kConsoleDisconnect = 0x2, kRemoteConnect = 0x3,
                 kRemoteDisconnect = 0x4, kSessionLock = 0x7, kSessionUnlock = 0x8;

// How long a request waits for the instance: a re-apply of many windows
// may take a while (each unresponsive window up to a second); ending takes
// one line.
constexpr UINT kApplyAnswerMs = 300000;
constexpr DWORD kEndWaitMs = 30000;

// The user32 functions of the resident part, bound by name on first use.
struct ResidentFunctions : HiddenWindowFunctions {
  BOOL(WINAPI* RegisterHotKey)(HWND, int, UINT, UINT) = nullptr;
  BOOL(WINAPI* UnregisterHotKey)(HWND, int) = nullptr;
  HWINEVENTHOOK(WINAPI* SetWinEventHook)
  (DWORD, DWORD, HMODULE, WINEVENTPROC, DWORD, DWORD, DWORD) = nullptr;
  BOOL(WINAPI* UnhookWinEvent)(HWINEVENTHOOK) = nullptr;
  HWND(WINAPI* FindWindowExW)(HWND, HWND, LPCWSTR, LPCWSTR) = nullptr;
  LRESULT(WINAPI* SendMessageTimeoutW)
  (HWND, UINT, WPARAM, LPARAM, UINT, UINT, PDWORD_PTR) = nullptr;
  HWND(WINAPI* GetAncestor)(HWND, UINT) = nullptr;
  DWORD(WINAPI* GetWindowThreadProcessId)(HWND, LPDWORD) = nullptr;
  // wtsapi32.dll: the session's lock and unlock; null where it is missing.
  BOOL(WINAPI* WTSRegisterSessionNotification)(HWND, DWORD) = nullptr;
  BOOL(WINAPI* WTSUnRegisterSessionNotification)(HWND) = nullptr;
};

Result<const ResidentFunctions*> residentFunctions() {
  static const Result<ResidentFunctions> bound = []() -> Result<ResidentFunctions> {
    auto module = loadSystemLibrary("user32.dll");
    if (!module) return module.error();
    const char* library = "user32.dll";
    HMODULE user32 = module.value();
    ResidentFunctions f;
    std::string failure;
    const bool ok =
        bindHiddenWindowFunctions(user32, f, failure) &&
        lookUp(user32, library, "RegisterHotKey", f.RegisterHotKey, failure) &&
        lookUp(user32, library, "UnregisterHotKey", f.UnregisterHotKey, failure) &&
        lookUp(user32, library, "SetWinEventHook", f.SetWinEventHook, failure) &&
        lookUp(user32, library, "UnhookWinEvent", f.UnhookWinEvent, failure) &&
        lookUp(user32, library, "FindWindowExW", f.FindWindowExW, failure) &&
        lookUp(user32, library, "SendMessageTimeoutW", f.SendMessageTimeoutW, failure) &&
        lookUp(user32, library, "GetAncestor", f.GetAncestor, failure) &&
        lookUp(user32, library, "GetWindowThreadProcessId", f.GetWindowThreadProcessId, failure);
    if (!ok) return Error{failure};
    if (auto wts = loadSystemLibrary("wtsapi32.dll")) {
      std::string ignored;
      lookUp(wts.value(), "wtsapi32.dll", "WTSRegisterSessionNotification",
             f.WTSRegisterSessionNotification, ignored);
      lookUp(wts.value(), "wtsapi32.dll", "WTSUnRegisterSessionNotification",
             f.WTSUnRegisterSessionNotification, ignored);
    }
    return f;
  }();
  if (!bound) return bound.error();
  return &bound.value();
}

std::wstring windowTitle(const std::string& fullPath) {
  return widen(concat("startlets resident ", residentInstanceKey(fullPath)));
}

// The host whose window and hooks are live; one per process.
Win32ResidentHost* activeHost = nullptr;
HWND activeWindow = nullptr;
// Set once the instance has ended, for the console handler that waits for
// the last line before the system ends the process.
HANDLE endedEvent = nullptr;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const ResidentFunctions* f = residentFunctions().value();
  if (!activeHost) return f->DefWindowProcW(window, message, wparam, lparam);
  if (activeHost->handleIconMessage(message, wparam, lparam)) return 0;
  using Kind = ResidentEventKind;
  const auto requester = static_cast<std::uint32_t>(wparam);
  switch (message) {
    case WM_DISPLAYCHANGE:
      activeHost->deliver({Kind::displayChanged});
      return 0;
    case WM_SETTINGCHANGE:
      if (wparam == SPI_SETWORKAREA) activeHost->deliver({Kind::workAreaChanged});
      return 0;
    case WM_POWERBROADCAST:
      if (wparam == PBT_APMSUSPEND) activeHost->deliver({Kind::suspending});
      if (wparam == PBT_APMRESUMEAUTOMATIC || wparam == PBT_APMRESUMESUSPEND) {
        activeHost->deliver({Kind::resumed});
      }
      return TRUE;
    case WM_WTSSESSION_CHANGE:
      if (wparam == kSessionLock || wparam == kConsoleDisconnect || wparam == kRemoteDisconnect) {
        activeHost->deliver({Kind::sessionLocked});
      } else if (wparam == kSessionUnlock || wparam == kConsoleConnect ||
                 wparam == kRemoteConnect) {
        activeHost->deliver({Kind::sessionUnlocked});
      }
      return 0;
    case WM_HOTKEY:
      activeHost->deliver({Kind::hotKey});
      return 0;
    case kApplyMessage:
      return activeHost->deliver({Kind::applyRequested, 0, requester});
    case kEndMessage:
      activeHost->deliver(
          {lparam == 1 ? Kind::takeOverRequested : Kind::stopRequested, 0, requester});
      return 1;
    case kConsoleMessage:
      activeHost->deliver({wparam == 0 ? Kind::ctrlC : Kind::consoleClosed});
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wparam) activeHost->deliver({Kind::sessionEnding});
      return 0;
    case WM_CLOSE:
      activeHost->deliver({Kind::stopRequested});
      return 0;
    default:
      return f->DefWindowProcW(window, message, wparam, lparam);
  }
}

void CALLBACK windowEvent(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD,
                          DWORD) {
  if (!activeHost || !window || object != OBJID_WINDOW || child != CHILDID_SELF) return;
  // Only top-level windows: a child window shown inside one is no news.
  if (residentFunctions().value()->GetAncestor(window, GA_ROOT) != window) return;
  activeHost->deliver({ResidentEventKind::windowShown, reinterpret_cast<WindowHandle>(window)});
}

BOOL WINAPI consoleControl(DWORD type) {
  if (!activeWindow) return FALSE;
  const ResidentFunctions* f = residentFunctions().value();
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
    f->PostMessageW(activeWindow, kConsoleMessage, 0, 0);
    return TRUE;
  }
  // The console is closing (or the session ending): the system ends the
  // process once this returns, so it returns when the last line is out.
  f->PostMessageW(activeWindow, kConsoleMessage, 1, 0);
  if (endedEvent) WaitForSingleObject(endedEvent, 4000);
  return TRUE;
}

// Whether this is Wine, which delivers no window events of other
// processes' windows to a hook: its ntdll has a function Windows lacks.
bool runningOnWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

std::optional<ResidentInstance> findResidentInstance(const std::string& fullPath) {
  auto functions = residentFunctions();
  if (!functions) return std::nullopt;
  const ResidentFunctions& f = *functions.value();
  const std::wstring title = windowTitle(fullPath);
  HWND window = f.FindWindowExW(nullptr, nullptr, kWindowClass, title.c_str());
  if (!window) return std::nullopt;
  DWORD pid = 0;
  f.GetWindowThreadProcessId(window, &pid);
  if (pid == 0) return std::nullopt;
  return ResidentInstance{window, pid};
}

Result<int> askResidentToApply(const ResidentInstance& instance) {
  auto functions = residentFunctions();
  if (!functions) return functions.error();
  DWORD_PTR answer = 0;
  if (!functions.value()->SendMessageTimeoutW(instance.window, kApplyMessage, GetCurrentProcessId(),
                                              0, SMTO_NORMAL, kApplyAnswerMs, &answer)) {
    return Error{concat("the resident instance (process ", instance.processId,
                        ") did not answer: ", systemMessage(GetLastError()))};
  }
  return static_cast<int>(answer);
}

Status askResidentToEnd(const ResidentInstance& instance, bool takeOver) {
  auto functions = residentFunctions();
  if (!functions) return functions.error();
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, instance.processId);
  DWORD_PTR answer = 0;
  const bool asked = functions.value()->SendMessageTimeoutW(instance.window, kEndMessage,
                                                            GetCurrentProcessId(), takeOver ? 1 : 0,
                                                            SMTO_NORMAL, kEndWaitMs, &answer) != 0;
  const DWORD askError = GetLastError();
  DWORD waited = WAIT_FAILED;
  if (process) {
    if (asked) waited = WaitForSingleObject(process, kEndWaitMs);
    CloseHandle(process);
  }
  if (!asked) {
    return Error{concat("the resident instance (process ", instance.processId,
                        ") did not answer: ", systemMessage(askError))};
  }
  // A process that cannot be opened has ended already (or cannot be waited
  // for): the window's answer is then the word to go by.
  if (process && waited != WAIT_OBJECT_0) {
    return Error{concat("the resident instance (process ", instance.processId,
                        ") did not end within ", kEndWaitMs / 1000, " seconds")};
  }
  return Ok();
}

Result<std::unique_ptr<ResidentLock>> ResidentLock::take(const std::string& fullPath) {
  const std::wstring name =
      widen(concat("Local\\startlets-resident-", residentInstanceKey(fullPath)));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (!mutex) return systemError("create", "the resident instance's lock", GetLastError());
  std::unique_ptr<ResidentLock> lock(new ResidentLock(mutex, fullPath));
  // A lock left by an instance that ended without letting go is the same as
  // a free one.
  DWORD got = WaitForSingleObject(mutex, 0);
  const ULONGLONG deadline = GetTickCount64() + kEndWaitMs;
  while (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
    if (got == WAIT_FAILED) {
      return systemError("take", "the resident instance's lock", GetLastError());
    }
    // The instance's window exists once its run is done; an instance still
    // running its configuration is waited for.
    if (const auto instance = findResidentInstance(fullPath)) {
      if (Status ended = askResidentToEnd(*instance, true); !ended) return ended.error();
      lock->tookOverFrom = instance->processId;
    }
    if (GetTickCount64() >= deadline) {
      return Error{"another startlets --stay of this file did not end"};
    }
    got = WaitForSingleObject(mutex, 500);
  }
  return lock;
}

ResidentLock::~ResidentLock() {
  ReleaseMutex(mutex_);
  CloseHandle(mutex_);
}

Result<std::unique_ptr<Win32ResidentHost>> Win32ResidentHost::create(const ResidentLock& lock,
                                                                     Desktop& desktop,
                                                                     bool showIcon) {
  auto functions = residentFunctions();
  if (!functions) return functions.error();
  const ResidentFunctions& f = *functions.value();
  std::unique_ptr<Win32ResidentHost> host(new Win32ResidentHost(desktop));
  const std::wstring title = windowTitle(lock.fullPath());
  auto window =
      createHiddenWindow(f, kWindowClass, windowProcedure, title.c_str(), "the resident window");
  if (!window) return window.error();
  host->window_ = window.value();
  activeHost = host.get();
  activeWindow = host->window_;
  endedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (f.WTSRegisterSessionNotification) {
    host->sessionNotices_ = f.WTSRegisterSessionNotification(host->window_, 0) != FALSE;
  }
  if (!runningOnWine()) {
    host->hook_ = f.SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_SHOW, nullptr, windowEvent, 0,
                                    0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
  }
  SetConsoleCtrlHandler(consoleControl, TRUE);
  if (showIcon) {
    auto tray = trayFunctions();
    if (!tray) return tray.error();
    host->area_ = std::make_unique<Win32NotificationArea>(host->window_, kIconCallbackMessage,
                                                          kMenuCommandFirst);
    host->taskbarCreatedMessage_ = tray.value()->RegisterWindowMessageW(L"TaskbarCreated");
  }
  return host;
}

Win32ResidentHost::~Win32ResidentHost() {
  const ResidentFunctions& f = *residentFunctions().value();
  SetConsoleCtrlHandler(consoleControl, FALSE);
  area_.reset();
  if (hook_) f.UnhookWinEvent(hook_);
  if (hotKeyRegistered_) f.UnregisterHotKey(window_, 1);
  if (sessionNotices_) f.WTSUnRegisterSessionNotification(window_);
  activeHost = nullptr;
  activeWindow = nullptr;
  if (window_) f.DestroyWindow(window_);
}

Status Win32ResidentHost::registerHotKey(std::uint32_t modifiers, std::uint32_t virtualKey) {
  const ResidentFunctions& f = *residentFunctions().value();
  if (hotKeyRegistered_) {
    f.UnregisterHotKey(window_, 1);
    hotKeyRegistered_ = false;
  }
  // Held down, the keys give one press, not a stream of them.
  constexpr UINT kNoRepeat = 0x4000;
  if (!f.RegisterHotKey(window_, 1, modifiers | kNoRepeat, virtualKey)) {
    const DWORD code = GetLastError();
    if (code == ERROR_HOTKEY_ALREADY_REGISTERED) return Error{"another program holds it"};
    return Error{systemMessage(code)};
  }
  hotKeyRegistered_ = true;
  return Ok();
}

void Win32ResidentHost::unregisterHotKey() {
  if (!hotKeyRegistered_) return;
  residentFunctions().value()->UnregisterHotKey(window_, 1);
  hotKeyRegistered_ = false;
}

bool Win32ResidentHost::windowEventsDelivered() { return hook_ != nullptr; }

NotificationArea* Win32ResidentHost::notificationArea() { return area_.get(); }

bool Win32ResidentHost::handleIconMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND) {
    const UINT id = LOWORD(wparam);
    if (id < kMenuCommandFirst || id > menuCommandId(TrayCommand::exit)) return false;
    deliver({.kind = ResidentEventKind::menuCommand,
             .command = static_cast<TrayCommand>(id - kMenuCommandFirst)});
    return true;
  }
  if (!area_) return false;
  if (message == kIconCallbackMessage) {
    if (area_->handleCallback(wparam, lparam) == TrayCallback::noticeClicked) {
      deliver({ResidentEventKind::noticeClicked});
    }
    return true;
  }
  if (taskbarCreatedMessage_ != 0 && message == taskbarCreatedMessage_) {
    // The old taskbar took the icon with it; the handler shows it again.
    area_->forgetIcon();
    deliver({ResidentEventKind::taskbarCreated});
    return true;
  }
  return false;
}

Status Win32ResidentHost::watchFile(const std::string& path) {
  auto watch = FileWatch::start(path);
  if (!watch) return watch.error();
  watch_ = std::move(watch.value());
  return Ok();
}

void Win32ResidentHost::takeWatchNews() {
  const Result<bool> news = watch_->takeNews();
  // A watch that has failed (its folder removed or renamed away) brings no
  // more news: its end is passed on as one last change, whose reading then
  // says what became of the file.
  if (!news || news.value()) deliver({ResidentEventKind::configurationChanged});
}

LRESULT Win32ResidentHost::deliver(const ResidentEvent& event) {
  if (!handler_ || !running_) return 0;
  // An event that comes while one is handled (a message sent to the window
  // while a placement waits for another window's answer) waits its turn;
  // a request among them is answered "later".
  if (busy_) {
    queued_.push_back(event);
    return event.kind == ResidentEventKind::applyRequested ? 1 : 0;
  }
  busy_ = true;
  ResidentReply reply = handler_->handle(event);
  while (reply.keepRunning && !queued_.empty()) {
    const ResidentEvent next = queued_.front();
    queued_.pop_front();
    reply = handler_->handle(next);
  }
  busy_ = false;
  if (!reply.keepRunning) {
    running_ = false;
    queued_.clear();
    // The request may have come while the icon's menu is open.
    if (area_) area_->closeMenu();
    SetEvent(endedEvent);
  }
  return reply.answer;
}

void Win32ResidentHost::run(ResidentHandler& handler) {
  const ResidentFunctions& f = *residentFunctions().value();
  handler_ = &handler;
  running_ = true;
  while (running_) {
    DWORD timeout = INFINITE;
    if (const std::optional<std::int64_t> wake = handler.nextWake()) {
      const std::int64_t left = *wake - desktop_.steadyMilliseconds();
      timeout = left <= 0 ? 0 : static_cast<DWORD>(std::min<std::int64_t>(left, INFINITE - 1));
    }
    // The watch's event while it lasts: a failed watch has none, and is no
    // longer waited on.
    HANDLE watchEvent = watch_ ? watch_->event() : nullptr;
    const DWORD handles = watchEvent ? 1 : 0;
    const DWORD woke = timeout == 0
                           ? WAIT_TIMEOUT
                           : f.MsgWaitForMultipleObjectsEx(handles, &watchEvent, timeout,
                                                           QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_TIMEOUT) {
      deliver({ResidentEventKind::wake});
      continue;
    }
    if (handles == 1 && woke == WAIT_OBJECT_0) {
      takeWatchNews();
      continue;
    }
    MSG message;
    while (running_ && f.PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      f.DispatchMessageW(&message);
    }
  }
  handler_ = nullptr;
}

}  // namespace startlets::win32

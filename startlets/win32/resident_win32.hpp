// The Win32 side of a resident instance: the instance lock and the hidden
// top-level window that one configuration file's resident instance owns,
// its message loop (display, work area, power, session, hot key, the
// requests of other startlets processes, the end of the session, the
// console's Ctrl+C), the window-event hook for windows shown by other
// programs, and the calls by which --stop, --apply and a second --stay reach
// the instance. Every user32 function is bound by name, as the rest are.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "startlets/platform/desktop.hpp"
#include "startlets/platform/resident_host.hpp"
#include "startlets/result.hpp"
#include "startlets/win32/file_watch_win32.hpp"
#include "startlets/win32/notification_area_win32.hpp"
#include "startlets/win32/windows_api.hpp"

namespace startlets::win32 {

// A resident instance of a configuration file, as another process finds it.
struct ResidentInstance {
  HWND window = nullptr;
  DWORD processId = 0;
};

// The resident instance of the file at `fullPath`, if one runs.
std::optional<ResidentInstance> findResidentInstance(const std::string& fullPath);

// Asks the instance to put the windows back and waits for its answer (an
// ApplyAnswer). The error says why no answer came.
Result<int> askResidentToApply(const ResidentInstance& instance);

// Asks the instance to end (`takeOver`: because a new --stay takes its
// place) and waits until its process has ended. The error says why it did
// not.
Status askResidentToEnd(const ResidentInstance& instance, bool takeOver);

// The instance lock of one configuration file: held from before the run of
// a --stay to the end of the process, so that two instances of one file
// never run at once.
class ResidentLock {
 public:
  // Takes the lock of the file at `fullPath`; an instance that holds it is
  // asked to end first, and `tookOverFrom` then names its process. The
  // error says why the lock could not be had.
  static Result<std::unique_ptr<ResidentLock>> take(const std::string& fullPath);
  ~ResidentLock();
  ResidentLock(const ResidentLock&) = delete;
  ResidentLock& operator=(const ResidentLock&) = delete;

  std::optional<DWORD> tookOverFrom;
  const std::string& fullPath() const { return fullPath_; }

 private:
  ResidentLock(HANDLE mutex, std::string fullPath)
      : mutex_(mutex), fullPath_(std::move(fullPath)) {}
  HANDLE mutex_;
  std::string fullPath_;
};

// The command ids of the icon's menu, as its items send them to the hidden
// window in WM_COMMAND: kMenuCommandFirst + the TrayCommand.
inline constexpr UINT kMenuCommandFirst = 0x0101;
constexpr UINT menuCommandId(TrayCommand command) {
  return kMenuCommandFirst + static_cast<UINT>(command);
}
// The message by which the shell reports what happens to the icon.
inline constexpr UINT kIconCallbackMessage = WM_APP + 0x54;

// The host of the resident instance: the hidden window, registered under
// the lock's file, and its message loop.
class Win32ResidentHost : public ResidentHost {
 public:
  // Creates the hidden window, and with `showIcon` its notification area
  // (the icon itself waits for the handler's showIcon); the error names the
  // call that failed.
  static Result<std::unique_ptr<Win32ResidentHost>> create(const ResidentLock& lock,
                                                           Desktop& desktop, bool showIcon);
  ~Win32ResidentHost() override;

  Status registerHotKey(std::uint32_t modifiers, std::uint32_t virtualKey) override;
  void unregisterHotKey() override;
  bool windowEventsDelivered() override;
  NotificationArea* notificationArea() override;
  Status watchFile(const std::string& path) override;
  void run(ResidentHandler& handler) override;

  // Called by the window procedure and the hooks: hands one event to the
  // handler and notes when the instance should end.
  LRESULT deliver(const ResidentEvent& event);
  // Called by the window procedure first: handles the messages of the icon
  // (its callback, its menu's commands, the taskbar's return) and says
  // whether `message` was one.
  bool handleIconMessage(UINT message, WPARAM wparam, LPARAM lparam);

 private:
  explicit Win32ResidentHost(Desktop& desktop) : desktop_(desktop) {}
  Desktop& desktop_;
  HWND window_ = nullptr;
  ResidentHandler* handler_ = nullptr;
  bool running_ = false;
  // Handling an event; events that come meanwhile wait in `queued_`.
  bool busy_ = false;
  std::deque<ResidentEvent> queued_;
  bool hotKeyRegistered_ = false;
  bool sessionNotices_ = false;
  HWINEVENTHOOK hook_ = nullptr;
  std::unique_ptr<Win32NotificationArea> area_;
  // The registered message that tells every window of a new taskbar; 0
  // without an icon.
  UINT taskbarCreatedMessage_ = 0;
  // The watch of the configuration file, once watchFile has started it.
  std::unique_ptr<FileWatch> watch_;
  // Hands the watch's news on: configurationChanged when it names the file.
  void takeWatchNews();
};

}  // namespace startlets::win32

// The seam to what a resident instance waits for: the system's messages to
// its hidden window (the display and the work area changed, sleep and
// resume, the session locked and unlocked, the hot key, the requests of
// --apply, --stop and a second --stay, the end of the session and the
// console's Ctrl+C) and the windows that other programs show. The Windows
// build implements it with a hidden top-level window and its message loop;
// native tests play a script of events. The decisions live in the handler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "startlets/platform/notification_area.hpp"
#include "startlets/platform/types.hpp"
#include "startlets/result.hpp"

namespace startlets {

enum class ResidentEventKind : std::uint8_t {
  wake,                  // the time that the handler's nextWake asked for has come
  displayChanged,        // a monitor came or went, or a resolution changed
  workAreaChanged,       // a taskbar was moved or resized
  suspending,            // the system goes to sleep
  resumed,               // the system is back from sleep
  sessionLocked,         // the session was locked (or switched away from)
  sessionUnlocked,       // and is back
  hotKey,                // the registered hot key was pressed
  applyRequested,        // startlets --apply: put the windows back now; the answer goes back
  stopRequested,         // startlets --stop
  takeOverRequested,     // another startlets --stay on the same file
  sessionEnding,         // logoff or shutdown
  ctrlC,                 // Ctrl+C or Ctrl+Break in the console
  consoleClosed,         // the console window was closed
  windowShown,           // another program showed a top-level window (`window`)
  menuCommand,           // a command was chosen in the icon's menu (`command`)
  noticeClicked,         // the notice that the instance showed was clicked
  taskbarCreated,        // the taskbar was created again: icons must be added anew
  configurationChanged,  // the watched file was written, replaced or renamed over
};

struct ResidentEvent {
  ResidentEventKind kind = ResidentEventKind::wake;
  WindowHandle window = 0;      // windowShown
  std::uint32_t requester = 0;  // the asking process (apply, stop, take-over), 0 when unknown
  TrayCommand command = TrayCommand::putBack;  // menuCommand
};

// What the handler did with an event: whether the instance goes on, and
// the answer that a request (applyRequested) gets.
struct ResidentReply {
  bool keepRunning = true;
  int answer = 0;
};

// The resident instance's side: called on the host's thread, one event at
// a time.
class ResidentHandler {
 public:
  virtual ~ResidentHandler() = default;
  virtual ResidentReply handle(const ResidentEvent& event) = 0;
  // The steady time (Desktop::steadyMilliseconds) at which the handler wants
  // a `wake` event; nullopt: none. Asked again after every event.
  virtual std::optional<std::int64_t> nextWake() = 0;
};

class ResidentHost {
 public:
  virtual ~ResidentHost() = default;
  // Registers the system-wide hot key (the system's modifier bits and key
  // code) for the life of the host; the error is the system's message.
  virtual Status registerHotKey(std::uint32_t modifiers, std::uint32_t virtualKey) = 0;
  // Gives the registered hot key back, when there is one.
  virtual void unregisterHotKey() = 0;
  // Whether the system tells this program of the windows that other programs
  // show (windowShown events); when not, the handler has to look.
  virtual bool windowEventsDelivered() = 0;
  // The icon in the notification area, when this instance shows one (its
  // menu's commands, clicks on its notices and the taskbar's return come
  // as events); null when it shows none.
  virtual NotificationArea* notificationArea() = 0;
  // From now on delivers configurationChanged whenever the file at `path`
  // is written, created, replaced or renamed over (other files of its folder
  // are not reported), as the system reports it: no polling. A burst of
  // changes may come as several events. The error is the system's message.
  virtual Status watchFile(const std::string& path) = 0;
  // Delivers events to `handler` until it answers keepRunning = false.
  // Waits on nothing else: between events and wakes it costs no time.
  virtual void run(ResidentHandler& handler) = 0;
};

}  // namespace startlets

/*
 * Shows one notice from a temporary icon and blocks until it ends. A hidden window takes the
 * shell's reports, and its procedure hands them to the area and notes the outcome in the state
 * that the wait loop tests. Both run on the calling thread: the procedure gets the reports when
 * the loop dispatches messages.
 */
#include "startlets/win32/notice_win32.hpp"

#include <algorithm>

#include "startlets/win32/notification_area_win32.hpp"
#include "startlets/win32/tray_bindings.hpp"
#include "startlets/win32/win32_text.hpp"

namespace startlets::win32 {
namespace {

// The notice being waited for, and what became of it; one per process.
struct Waiting {
  Win32NotificationArea* area = nullptr;
  bool gone = false;
  bool clicked = false;
};
// Null except during the wait, so messages that come while the window is created or destroyed get
// the default handling.
Waiting* waiting = nullptr;

LRESULT CALLBACK noticeProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kNoticeCallbackMessage && waiting && waiting->area) {
    switch (waiting->area->handleCallback(wparam, lparam)) {
      case TrayCallback::noticeClicked:
        waiting->clicked = true;
        break;
      case TrayCallback::noticeGone:
        waiting->gone = true;
        break;
      default:
        break;
    }
    return 0;
  }
  return trayFunctions().value()->DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

Status showNoticeAndWait(const std::string& title, const std::string& text,
                         std::int64_t maxMilliseconds, const std::function<void()>& shownNow,
                         const std::function<void()>& clicked) {
  auto functions = trayFunctions();
  if (!functions) return functions.error();
  const TrayFunctions& f = *functions.value();
  // Never shown: it only owns the icon and takes the shell's reports.
  auto created = createHiddenWindow(f, kNoticeWindowClass, noticeProcedure, L"startlets notice",
                                    "the notice window");
  if (!created) return created.error();
  HWND window = created.value();
  Waiting state;
  Status shown = Ok();
  {
    Win32NotificationArea area(window, kNoticeCallbackMessage, 0);
    state.area = &area;
    waiting = &state;
    shown = area.showIcon(title);
    if (shown) shown = area.showNotice(title, text);
    if (shown && shownNow) shownNow();
    if (shown) {
      // A negative maximum counts as 0: the loop then ends at its first check and the icon goes at
      // once.
      const ULONGLONG deadline =
          GetTickCount64() + static_cast<ULONGLONG>(std::max<std::int64_t>(maxMilliseconds, 0));
      while (!state.gone && !state.clicked) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        // Stays below INFINITE, which would wait without end; a longer rest is waited out in
        // further rounds.
        const auto left = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, INFINITE - 1));
        // MWMO_INPUTAVAILABLE also wakes for messages already seen but still queued.
        f.MsgWaitForMultipleObjectsEx(0, nullptr, left, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG message;
        while (f.PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) f.DispatchMessageW(&message);
      }
    }
    // Cleared while the area still exists, so the procedure cannot reach a destroyed one.
    waiting = nullptr;
  }  // the icon goes with the area
  f.DestroyWindow(window);
  if (!shown) return shown;
  // Called last, with icon and window already gone.
  if (state.clicked && clicked) clicked();
  return Ok();
}

}  // namespace startlets::win32

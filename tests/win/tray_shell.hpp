// What the tests of the notification-area icon ask the shell and the
// screen: whether an icon is there, and which windows of a class are shown.
#pragma once

#include <vector>

#include "e2e_harness.hpp"
// The notification icon's declarations need <windows.h> first.
#include <shellapi.h>

namespace startlets::e2e {

// Whether the shell knows the icon of `window` (one icon per window, as
// startlets adds it): a change to it succeeds only while it is there.
inline bool shellHasIcon(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = 1;
  data.uFlags = NIF_TIP;
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// Takes the icon of `window` away, as a new taskbar that knows none of the
// old icons does.
inline bool dropIcon(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = 1;
  return Shell_NotifyIconW(NIM_DELETE, &data) != FALSE;
}

// The shown top-level windows of `className`, of any process.
inline std::vector<HWND> visibleWindowsOf(const wchar_t* className) {
  std::vector<HWND> found;
  for (HWND w = FindWindowExW(nullptr, nullptr, className, nullptr); w;
       w = FindWindowExW(nullptr, w, className, nullptr)) {
    if (IsWindowVisible(w)) found.push_back(w);
  }
  return found;
}

inline bool anyShown(const wchar_t* className) { return !visibleWindowsOf(className).empty(); }

}  // namespace startlets::e2e

// A notice from a program that does not stay: a windowless run that ended
// with errors shows one from an icon of its own, and ends when the notice
// is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "startlets/result.hpp"
#include "startlets/win32/windows_api.hpp"

namespace startlets::win32 {

// The class of the notice's hidden window, and the message by which the
// shell reports what happens to its notice.
inline constexpr wchar_t kNoticeWindowClass[] = L"startlets.notice";
inline constexpr UINT kNoticeCallbackMessage = WM_APP + 0x61;

// Adds an icon to the notification area, shows the notice `title`, `text`
// from it and handles messages until the notice is gone (timed out or
// closed), it was clicked (then calls `clicked` and returns), or
// `maxMilliseconds` passed; the icon is removed before it returns. The
// error (no notification area took the icon, or the notice was refused)
// says why; nothing was waited for then.
Status showNoticeAndWait(const std::string& title, const std::string& text,
                         std::int64_t maxMilliseconds, const std::function<void()>& clicked);

}  // namespace startlets::win32

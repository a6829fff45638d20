// The Startup tab's switch of a logon item: a binary value named after the
// item under ...\CurrentVersion\Explorer\StartupApproved\<list> of a hive,
// where <list> is "Run", "Run32" or "StartupFolder". Only the tab's own
// 12-byte form counts (switchedOffByApproval).
#pragma once

#include <string>

#include "startlets/result.hpp"
#include "startlets/win32/windows_api.hpp"

namespace startlets::win32 {

// Whether the value of `name` under StartupApproved\<list> of `root` says
// that the Startup tab switched the item off; false when there is none.
Result<bool> switchedOffInStartupTab(HKEY root, const wchar_t* list, const std::wstring& name);

// Writes the value the Startup tab writes when it switches the item on:
// 12 bytes, the first 2, the rest 0.
Status switchOnInStartupTab(HKEY root, const wchar_t* list, const std::wstring& name);

}  // namespace startlets::win32

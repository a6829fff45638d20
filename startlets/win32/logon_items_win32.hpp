// The current user's logon programs as the system keeps them, for --import:
// the values of the Run keys (the user's, then the machine's in its 64-bit
// and its 32-bit view) and the files of the Startup folders (the user's,
// then the common one), each with its StartupApproved state. Reads only.
#pragma once

#include "startlets/logon/logon_items.hpp"

namespace startlets::win32 {

// Every item in import order: the values of each key and the files of each
// folder sorted by name, without regard to case. Left out without a word:
// the value "startlets" of the user's Run key (the logon registration of
// this program), a folder's "desktop.ini" and its subfolders. A key or a
// folder that does not exist holds no items.
LogonItems readLogonItems();

}  // namespace startlets::win32

// Reading a shortcut file (".lnk") through the shell's link object.
#pragma once

#include <string>

#include "startlets/platform/types.hpp"
#include "startlets/result.hpp"

namespace startlets::win32 {

// What the shortcut at `path` points at: its target as a full path (empty
// when it names no file, such as a printer), its arguments as written, its
// working directory with %NAME% expanded as the shell does, and its show
// command as the file's header records it. A relative path is taken from the current directory.
// Sets up COM on the calling thread for the call and takes it down again. The error is the system's
// message alone.
Result<ShortcutTarget> readShortcut(const std::string& path);

}  // namespace startlets::win32

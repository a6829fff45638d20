// Writing a file whole, for --output: the system calls.
#pragma once

#include <string>
#include <string_view>

#include "startlets/commands/output_file.hpp"
#include "startlets/result.hpp"

namespace startlets::win32 {

// Writes `bytes` to the file `target` (as given: relative to the current
// folder) so that it never holds part of them: into a new temporary file
// beside it (temporaryPathFor), flushed to the disk and closed, then renamed
// to `target`. The rename replaces an existing file only when `replace`;
// otherwise a file there, even one that appeared while the bytes were
// written, stops it. Returns the target's full path. On every failure the
// temporary file is deleted.
Result<std::string, FileWriteFailure> writeFileWhole(const std::string& target,
                                                     std::string_view bytes, bool replace);

}  // namespace startlets::win32

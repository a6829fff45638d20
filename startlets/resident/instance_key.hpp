// The name that one configuration file's resident instance goes by: the same
// for every spelling of the file's full path that differs only in case, so
// that "C:\Users\Me\startlets.json" and "c:\users\me\STARTLETS.JSON" find the
// same instance. The system's names (the instance lock, the hidden window's
// title) are built from it.
#pragma once

#include <string>
#include <string_view>

namespace startlets {

// 16 hexadecimal digits: a 64-bit hash of the path's code points in upper
// case. `fullPath` must be absolute and in the system's form.
std::string residentInstanceKey(std::string_view fullPath);

}  // namespace startlets

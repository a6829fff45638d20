// An owned Win32 handle, closed on every path out of its scope.
#pragma once

#include <utility>

#include "startlets/win32/windows_api.hpp"

namespace startlets::win32 {

// Move-only: a move leaves null in the source, so one object at a time owns a handle and closes
// it.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { close(); }

  HANDLE get() const { return handle_; }
  // Win32 functions report failure as null or as INVALID_HANDLE_VALUE, depending on the function,
  // so both count as no handle and close() passes neither to CloseHandle.
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

 private:
  void close() {
    if (valid()) CloseHandle(handle_);
    handle_ = nullptr;
  }
  HANDLE handle_ = nullptr;
};

}  // namespace startlets::win32

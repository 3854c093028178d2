// Small owners that release a resource on every way out of a scope.
#pragma once

#include <windows.h>

#include "support/ox_common.h"

// Owns a kernel handle and closes it. NULL and INVALID_HANDLE_VALUE both
// count as empty, because the platform answers either for "no handle".
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() { Reset(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.Release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  static bool IsEmpty(HANDLE handle) { return handle == NULL || handle == INVALID_HANDLE_VALUE; }
  bool Valid() const { return !IsEmpty(handle_); }
  explicit operator bool() const { return Valid(); }
  HANDLE Get() const { return handle_; }
  // Gives up ownership without closing.
  HANDLE Release() {
    HANDLE handle = handle_;
    handle_ = NULL;
    return handle;
  }
  void Reset(HANDLE handle = NULL) {
    if (Valid()) CloseHandle(handle_);
    handle_ = handle;
  }
  // For calls that hand a handle out through a pointer; closes the old one.
  HANDLE* Receive() {
    Reset();
    return &handle_;
  }

 private:
  HANDLE handle_ = NULL;
};

// Switches file-system redirection off for the calling thread for the life of
// the object, on a 64-bit system only. Holders may overlap and end in any
// order: redirection comes back once the thread's last holder is gone. A
// holder belongs to the thread that made it.
class ScopedRedirectionOff {
 public:
  ScopedRedirectionOff() : active_(OxRedirectionHold()) {}
  ~ScopedRedirectionOff() {
    if (active_) OxRedirectionRelease();
  }
  ScopedRedirectionOff(const ScopedRedirectionOff&) = delete;
  ScopedRedirectionOff& operator=(const ScopedRedirectionOff&) = delete;

  bool Active() const { return active_; }

 private:
  bool active_;
};

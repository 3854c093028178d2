// The COM state of the test's thread before and after an action: the
// security and task actions must leave it as they found it.
#pragma once

#include <objbase.h>
#include <windows.h>

namespace oxtest {

enum class ComApartment { kNone, kSingle, kMulti };

class ComState {
 public:
  explicit ComState(ComApartment before) : before_(before) {
    if (before_ != ComApartment::kNone) CoInitializeEx(nullptr, Flags());
  }
  ~ComState() {
    if (before_ != ComApartment::kNone) CoUninitialize();
  }
  ComState(const ComState&) = delete;
  ComState& operator=(const ComState&) = delete;

  // True while the thread still holds the initialisation it had before: a new
  // one of the same kind then only adds a reference (S_FALSE).
  bool StillInitialised() const {
    HRESULT hr = CoInitializeEx(
        nullptr, before_ == ComApartment::kNone ? static_cast<DWORD>(COINIT_APARTMENTTHREADED) : Flags());
    if (SUCCEEDED(hr)) CoUninitialize();
    return hr == S_FALSE;
  }

 private:
  DWORD Flags() const {
    return before_ == ComApartment::kMulti ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED;
  }
  ComApartment before_;
};

}  // namespace oxtest

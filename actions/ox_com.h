// What the actions that talk to COM objects share: COM for one action on the
// calling thread, and an interface pointer released at the end of its scope.
#pragma once

#include <windows.h>
#include <objbase.h>

// COM for the calling thread for the life of the object: released at the end
// only when this object's initialisation took a reference (S_FALSE does too),
// so the thread ends as it began.
class OxScopedComApartment {
 public:
  OxScopedComApartment();
  ~OxScopedComApartment();
  OxScopedComApartment(const OxScopedComApartment&) = delete;
  OxScopedComApartment& operator=(const OxScopedComApartment&) = delete;
  // S_OK, S_FALSE, or the failure of CoInitialize; RPC_E_CHANGED_MODE means
  // COM is usable in the (multithreaded) apartment the thread already has,
  // and that reference is not ours to give back.
  HRESULT Result() const { return result_; }
  bool Usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

// One interface pointer, released when the holder goes; the Receive forms
// hand its address to the creating call in the shape that call wants.
template <typename Interface>
class OxComPtr {
 public:
  OxComPtr() = default;
  ~OxComPtr() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  OxComPtr(const OxComPtr&) = delete;
  OxComPtr& operator=(const OxComPtr&) = delete;
  Interface** Receive() { return &pointer_; }
  void** ReceiveVoid() { return reinterpret_cast<void**>(&pointer_); }
  IUnknown** ReceiveUnknown() { return reinterpret_cast<IUnknown**>(&pointer_); }
  Interface* operator->() const { return pointer_; }
  Interface* Get() const { return pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

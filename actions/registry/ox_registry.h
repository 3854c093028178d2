// Registry helpers. The engine is a 32-bit process that must reach both views
// of the registry on 64-bit Windows, so every helper takes a view flag: 1 the
// 64-bit view, 0 the 32-bit view (on a 32-bit system there is only one).
//
// Answers are result codes: 0, the registry call's own error number (2 for a
// missing key or value), or an engine code from core/result_codes.h.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "core/result_codes.h"

// Where a value lives. The record does not own its texts; they must outlive
// the call it is passed to.
struct OxRegLocation {
  HKEY root;                 // HKEY_CLASSES_ROOT ... HKEY_CURRENT_CONFIG
  const wchar_t* subKey;     // below the root, parts separated by '\'
  const wchar_t* valueName;  // empty names the default value when writing
  bool view64;               // the 64-bit view, else the 32-bit one
};

// Closes the key it holds (never a predefined root) on every way out.
class ScopedRegKey {
 public:
  ScopedRegKey() = default;
  explicit ScopedRegKey(HKEY key) : key_(key) {}
  ~ScopedRegKey() { Reset(); }
  ScopedRegKey(const ScopedRegKey&) = delete;
  ScopedRegKey& operator=(const ScopedRegKey&) = delete;

  HKEY Get() const { return key_; }
  // For the out argument of RegOpenKeyExW / RegCreateKeyExW; closes what was held.
  HKEY* Receive() {
    Reset();
    return &key_;
  }
  void Reset(HKEY key = nullptr);
  HKEY Release() {
    HKEY key = key_;
    key_ = nullptr;
    return key;
  }
  explicit operator bool() const { return key_ != nullptr; }

 private:
  HKEY key_ = nullptr;
};

// The access mask for a view: base plus KEY_WOW64_64KEY / KEY_WOW64_32KEY on
// a 64-bit system, base alone on a 32-bit one.
REGSAM OxRegAccess(REGSAM base, bool view64);

// Creates every missing key along subKey, then sets the value. OX_E_FAIL for
// an empty part of subKey (checked before anything is created).
uint32_t OxRegWriteValue(HKEY root, const wchar_t* subKey, const wchar_t* valueName, DWORD type,
                         const void* data, DWORD byteCount, bool view64);

// Typed writers; OX_E_INVALID_ARG when no location is given. Text is stored
// as REG_SZ with its terminating null, a number as a 4-byte REG_DWORD, bytes
// as REG_BINARY (a count of 0 stores an empty value).
uint32_t OxRegWriteText(const OxRegLocation* location, const wchar_t* text);
uint32_t OxRegWriteNumber(const OxRegLocation* location, uint32_t number);
uint32_t OxRegWriteBinary(const OxRegLocation* location, DWORD byteCount, const void* bytes);

// Reads a value into buffer; *byteCount is the capacity in, the length out.
// The type is not checked.
uint32_t OxRegReadValue(bool view64, HKEY root, const wchar_t* subKey, const wchar_t* valueName, void* buffer,
                        DWORD* byteCount);

// Reads a text value (at most 8192 bytes). *count is in UTF-16 units and is
// set to the needed count (terminator included); no buffer asks for it, a
// buffer that is too small gives OX_E_BUFFER_TOO_SMALL.
uint32_t OxRegReadText(const OxRegLocation* location, wchar_t* buffer, DWORD* count);

// Deletes the named value; OX_E_INVALID_ARG for no location or an empty name.
uint32_t OxRegDeleteValue(const OxRegLocation* location);

// Deletes one key that has no subkeys.
// OX_E_INVALID_ARG, before anything is deleted, for a key the system or
// other programs own (OxRegKeyIsProtected, actions/guards/ox_protected_keys.h):
// a subkey with an empty part, a first-level key ("SOFTWARE"), the shared
// keys and classes, in either view.
uint32_t OxRegDeleteKey(bool view64, const wchar_t* subKey, HKEY root);

// Deletes a key with everything below it, deepest first. The same refusals
// as OxRegDeleteKey; OX_E_INVALID_ARG for an empty subkey or no location.
uint32_t OxRegDeleteKeyTree(HKEY root, const wchar_t* subKey, bool view64);
uint32_t OxRegDeleteKeyTree(const OxRegLocation* location);

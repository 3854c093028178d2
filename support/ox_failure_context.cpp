#include "support/ox_failure_context.h"

#include <windows.h>

#include <cwchar>

#include "support/ox_common.h"

namespace {

OxFailureContext g_failure = {};

void CopyText(wchar_t* to, size_t capacity, const wchar_t* text) {
  if (!OxStrCopyW(to, capacity, text ? text : L"")) {
    // A cut path still says where.
    wcsncpy(to, text, capacity - 1);
    to[capacity - 1] = 0;
  }
}

}  // namespace

void OxNoteFailure(const wchar_t* what, const wchar_t* object, uint32_t code) {
  CopyText(g_failure.what, 128, what);
  CopyText(g_failure.object, 520, object);
  g_failure.detail[0] = 0;
  g_failure.code = code;
}

void OxNoteFailedCall(const wchar_t* call, const wchar_t* object, uint32_t code) {
  CopyText(g_failure.call, 64, call);
  CopyText(g_failure.callObject, 520, object);
  g_failure.callCode = code;
}

uint32_t OxCallFailed(const wchar_t* call, const wchar_t* object) {
  const uint32_t code = OxLastErrorOrFail();
  OxNoteFailedCall(call, object, code);
  return code;
}

void OxNoteFailureDetail(const wchar_t* detail) { CopyText(g_failure.detail, 256, detail); }

void OxNoteFailureContext(const wchar_t* what, const wchar_t* object) {
  CopyText(g_failure.what, 128, what);
  CopyText(g_failure.object, 520, object);
}

bool OxLastFailure(OxFailureContext* out) {
  if (!g_failure.what[0] && !g_failure.call[0]) return false;
  *out = g_failure;
  return true;
}

void OxClearFailure() { g_failure = OxFailureContext{}; }

uint32_t OxErrorOrFail(uint32_t error) { return error != 0 ? error : OX_E_FAIL; }

uint32_t OxLastErrorOrFail() { return OxLastErrorOr(OX_E_FAIL); }

uint32_t OxLastErrorOr(uint32_t fallback) {
  const DWORD error = GetLastError();
  return error != 0 ? error : fallback;
}

bool OxSystemMessage(uint32_t code, wchar_t* out, size_t capacity) {
  if (!out || capacity == 0) return false;
  out[0] = 0;
  if (code == 0 || (code & 0xE0000000u) == 0xE0000000u) return false;  // ours, or customer codes
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), out, static_cast<DWORD>(capacity), nullptr);
  while (length > 0 && (out[length - 1] == L'\r' || out[length - 1] == L'\n' || out[length - 1] == L' '))
    out[--length] = 0;
  return length > 0;
}

void OxFormatFailure(const OxFailureContext& failure, wchar_t* out, size_t capacity) {
  if (!failure.what[0]) {
    OxFormatFailedCall(failure, failure.callCode, out, capacity);
    return;
  }
  wchar_t system[256];
  const bool hasSystem = OxSystemMessage(failure.code, system, 256);
  OxFormatW(out, capacity, L"%ls%ls%ls%ls%ls%ls%ls", failure.what, failure.object[0] ? L" \"" : L"",
            failure.object, failure.object[0] ? L"\"" : L"", failure.detail[0] ? L": " : L"", failure.detail,
            L"");
  if (hasSystem) {
    const size_t used = wcslen(out);
    OxFormatW(out + used, capacity - used, L": %ls", system);
  }
}

namespace {

// CreateDirectoryW failed on "C:\Product\bin", and the system's words for
// its code when asked.
void FormatCall(const OxFailureContext& failure, bool withSystemText, wchar_t* out, size_t capacity) {
  OxFormatW(out, capacity, L"%ls failed%ls%ls%ls", failure.call, failure.callObject[0] ? L" on \"" : L"",
            failure.callObject, failure.callObject[0] ? L"\"" : L"");
  wchar_t system[256];
  if (withSystemText && OxSystemMessage(failure.callCode, system, 256)) {
    const size_t used = wcslen(out);
    OxFormatW(out + used, capacity - used, L": %ls", system);
  }
}

bool CallIsWhy(const OxFailureContext& failure, uint32_t result) {
  return failure.call[0] && failure.callCode == result;
}

}  // namespace

void OxFormatFailedCall(const OxFailureContext& failure, uint32_t result, wchar_t* out, size_t capacity) {
  if (!out || capacity == 0) return;
  out[0] = 0;
  if (CallIsWhy(failure, result)) FormatCall(failure, true, out, capacity);
}

void OxFormatFailureForLog(const OxFailureContext& failure, uint32_t result, wchar_t* out, size_t capacity) {
  if (!out || capacity == 0) return;
  out[0] = 0;
  if (!failure.what[0]) {
    OxFormatFailedCall(failure, result, out, capacity);
    return;
  }
  OxFormatFailure(failure, out, capacity);
  if (!CallIsWhy(failure, result)) return;
  // The step's line gives the system's words already when its code is the
  // call's.
  wchar_t call[1024];
  FormatCall(failure, failure.code != failure.callCode, call, 1024);
  const size_t used = wcslen(out);
  OxFormatW(out + used, capacity - used, L" (%ls)", call);
}

// The last failure a helper met: which call or step failed, on which path or
// name, with which code, and what the parser or the system said about it.
// The failing helper notes it where it knows the context; the driver reads it
// for the log line of the failed step and for the wizard's failure face.
// One record for the process: preparation and the action lists run one after
// the other, never at the same time.
#pragma once

#include <stdint.h>

struct OxFailureContext {
  wchar_t what[128];    // "reading the source file", "parsing the script"
  wchar_t object[520];  // the path, entry or name it failed on
  wchar_t detail[256];  // more: "line 53, column 3: Error reading end tag."
  uint32_t code;        // the result code; 0 when none was noted
  // The system call that failed below it, noted by the helper that made the
  // call: "CreateDirectoryW" on "C:\Product\bin" with ERROR_ACCESS_DENIED.
  wchar_t call[64];
  wchar_t callObject[520];
  uint32_t callCode;
};

// Replaces the record but the failed call. Null texts are empty.
void OxNoteFailure(const wchar_t* what, const wchar_t* object, uint32_t code);
// Notes the system call that failed, on which path or key, with its code;
// keeps what the step notes around it.
void OxNoteFailedCall(const wchar_t* call, const wchar_t* object, uint32_t code);
// For a call that says why in GetLastError: notes it and answers the code
// (OxLastErrorOrFail). Read first, before anything else can change it.
uint32_t OxCallFailed(const wchar_t* call, const wchar_t* object);
// Sets the detail of the record, keeping the rest.
void OxNoteFailureDetail(const wchar_t* detail);
// Keeps detail and code, replaces what and object (a caller that knows more
// of the context than the helper that failed).
void OxNoteFailureContext(const wchar_t* what, const wchar_t* object);
// A copy of the record; false when nothing is noted.
bool OxLastFailure(OxFailureContext* out);
void OxClearFailure();

// The code a failed call left: error itself, or OX_E_FAIL when it is 0, so
// that a call that failed without saying why never reads as success.
uint32_t OxErrorOrFail(uint32_t error);
// OxErrorOrFail(GetLastError()).
uint32_t OxLastErrorOrFail();
// GetLastError, or fallback when it is 0: for a caller with a better word
// for "it failed" than OX_E_FAIL.
uint32_t OxLastErrorOr(uint32_t fallback);

// The system's text for a Windows error or an HRESULT (FormatMessage), without
// its line break; false when the system has none (our own codes among them).
bool OxSystemMessage(uint32_t code, wchar_t* out, size_t capacity);
// One line: what "object": detail (code text), from a record; a record with
// only a failed call is the call's line.
void OxFormatFailure(const OxFailureContext& failure, wchar_t* out, size_t capacity);
// The line of the failed call, for a step that answered result: CreateDirectoryW
// failed on "C:\Product\bin" (code text). Empty when no call was noted or its
// code is not the step's (a call the step got past, not why it failed).
void OxFormatFailedCall(const OxFailureContext& failure, uint32_t result, wchar_t* out, size_t capacity);
// What the log says of a failed step: the record's line, and the failed
// call's after it in brackets when it adds to it.
void OxFormatFailureForLog(const OxFailureContext& failure, uint32_t result, wchar_t* out, size_t capacity);

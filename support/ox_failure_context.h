// The last failure a helper met: which call or step failed, on which path or
// name, with which code, and what the parser or the system said about it.
// The failing helper notes it where it knows the context; the driver reads it
// for the log line of the failed step and for the wizard's failure face.
// One record for the process: preparation and the action lists run one after
// the other, never at the same time.
#pragma once

#include <stdint.h>

struct OxFailureContext {
  wchar_t what[128];     // "reading the source file", "parsing the script"
  wchar_t object[520];   // the path, entry or name it failed on
  wchar_t detail[256];   // more: "line 53, column 3: Error reading end tag."
  uint32_t code;         // the result code; 0 when none was noted
};

// Replaces the record. Null texts are empty.
void OxNoteFailure(const wchar_t* what, const wchar_t* object, uint32_t code);
// Sets the detail of the record, keeping the rest.
void OxNoteFailureDetail(const wchar_t* detail);
// Keeps detail and code, replaces what and object (a caller that knows more
// of the context than the helper that failed).
void OxNoteFailureContext(const wchar_t* what, const wchar_t* object);
// A copy of the record; false when nothing is noted.
bool OxLastFailure(OxFailureContext* out);
void OxClearFailure();

// The system's text for a Windows error or an HRESULT (FormatMessage), without
// its line break; false when the system has none (our own codes among them).
bool OxSystemMessage(uint32_t code, wchar_t* out, size_t capacity);
// One line: what "object": detail (code text), from a record.
void OxFormatFailure(const OxFailureContext& failure, wchar_t* out, size_t capacity);

// The engine's support library: facts about the running Windows, control of
// the file-system redirection a 32-bit process meets on 64-bit Windows,
// bounded memory and string routines, buffers and whole-file reading, and the
// library's own start and stop.
//
// This header stays free of windows.h so that byte-level code (the container
// reader, the DER reader, native tools) can use the bounded routines too.
// Every routine answers a result code from core/result_codes.h (0 success)
// unless its comment says it answers a truth value (1 or 0).
//
// Sizes and capacities count units of the string (bytes for the 8-bit
// family, UTF-16 units for the wide family) and include the terminator.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "core/result_codes.h"

// The platform's extended version record (OSVERSIONINFOEXW); the tag is the
// one windows.h gives it, so callers that include windows.h pass theirs.
struct _OSVERSIONINFOEXW;

#define OX_COMMON_LIB_VERSION_TEXT "OxCommon lib version 6.4.0.10"

// OS codes answered by OxGetOsVersionCode. Anything unrecognised is
// OX_OS_UNKNOWN, which compares as newer than Vista.
constexpr uint32_t OX_OS_UNKNOWN = 0xFFFFFFFFu;
constexpr uint32_t OX_OS_VISTA = 0x225u;

// OxCommonUninit's answer when the library is not started.
constexpr uint32_t OX_COMMON_NOT_STARTED = 0xFFFFFFFFu;

// Language codes answered by OxGetSystemLanguage.
constexpr uint32_t OX_LANG_CHINESE_SIMPLIFIED = 0;
constexpr uint32_t OX_LANG_ENGLISH = 1;
constexpr uint32_t OX_LANG_CHINESE_TRADITIONAL = 2;
constexpr uint32_t OX_LANG_FRENCH = 3;
constexpr uint32_t OX_LANG_RUSSIAN = 4;
constexpr uint32_t OX_LANG_JAPANESE = 5;
constexpr uint32_t OX_LANG_INDONESIAN = 6;
constexpr uint32_t OX_LANG_GERMAN = 7;
constexpr uint32_t OX_LANG_ARABIC = 8;
constexpr uint32_t OX_LANG_KOREAN = 9;
constexpr uint32_t OX_LANG_KAZAKH = 10;

// ---- start and stop -------------------------------------------------------

// Counted: the first start prepares the curve table and takes a reference on
// the private-namespace record; later starts only count. 0, or OX_E_NO_MEMORY
// when the curve table could not be prepared (the library stays unstarted).
uint32_t OxCommonInit(void);
// 0, or OX_COMMON_NOT_STARTED when the library is not started. The last stop releases
// what the first start took.
uint32_t OxCommonUninit(void);

// ---- the running Windows --------------------------------------------------

// The true version numbers (build masked to its low 16 bits); each output is
// optional. 0, or OX_E_INVALID_ARG when the platform entry point is absent.
uint32_t OxGetNtVersionNumbers(uint32_t* major, uint32_t* minor, uint32_t* build);
// Fills a zeroed record as far as the platform allows; the true version
// numbers win over any compatibility answer.
void OxGetVersionInfo(struct _OSVERSIONINFOEXW* info);
// The OS code of the running Windows (see OxOsCodeFromVersion).
uint32_t OxGetOsVersionCode(void);
// True when the operating system is 64-bit.
bool OxIsOs64Bit(void);
// disable true switches redirection off for the calling thread, false reverts it.
// Does nothing on a 32-bit system. One saved value serves the whole process:
// pairs run on one thread and are never nested (see ScopedRedirectionOff).
void OxWow64FsRedirect(bool disable);
// What ScopedRedirectionOff uses: redirection is off on the calling thread
// while at least one holder there lives, whatever order the holders end in;
// the first switches it off and keeps the thread's previous state, the last
// puts that back. Hold answers whether the holder took part (a 64-bit system
// with the calls); only such a holder releases.
bool OxRedirectionHold(void);
void OxRedirectionRelease(void);
// The system default language as a language code (OX_LANG_...). 0, or
// OX_E_INVALID_ARG when languageCode is missing.
uint32_t OxGetSystemLanguage(uint32_t* languageCode);
// A fresh GUID as 36 lower-case characters and a terminator. The buffer is
// zeroed first and stays all zero on any failure, and when capacity < 37.
void OxNewGuidText(char* buffer, uint32_t capacity);

// ---- pure decisions (no platform) ------------------------------------------

// The OS code for a version record's fields. productType 1 is a workstation.
uint32_t OxOsCodeFromVersion(uint32_t major, uint32_t minor, uint32_t build, uint32_t platformId,
                             uint8_t productType);
// The language code (OX_LANG_...) for a 16-bit language identifier.
uint32_t OxLanguageCodeFromLangId(uint16_t langId);

// ---- memory ----------------------------------------------------------------

// Fills length bytes with value; the writes are not optimised away, so it
// serves to wipe secrets. A null buffer or zero length does nothing.
void OxSecureFill(void* buffer, uint8_t value, size_t length);
// count bytes from source to destination (overlap allowed). count 0: 0,
// nothing touched. Null destination: OX_E_INVALID_ARG. Null source:
// OX_E_INVALID_DATA, destSize < count: OX_E_DEST_TOO_SMALL, and in both cases
// the whole destination (destSize bytes) is zeroed first.
uint32_t OxMemCopyEx(void* destination, size_t destSize, const void* source, size_t count);
// True when OxMemCopyEx answers OX_OK.
bool OxMemCopy(void* destination, size_t destSize, const void* source, size_t count);
// As OxMemCopy, sizes and count in UTF-16 units.
bool OxWMemCopy(wchar_t* destination, size_t destUnits, const wchar_t* source, size_t countUnits);
// Truth value. count 0: true. A null pointer or destSize < count: false,
// nothing touched. Otherwise the bytes are moved (overlap allowed): true.
bool OxMemMove(void* destination, size_t destSize, const void* source, size_t count);

// Size-query hand-out of length bytes. size is required (OX_E_INVALID_ARG).
// No destination: *size = length, 0. *size < length: *size = length,
// OX_E_BUFFER_TOO_SMALL. Otherwise copied, *size = length, 0.
uint32_t OxCopyOut(const void* source, uint32_t length, void* destination, uint32_t* size);
// As OxCopyOut for a text of length bytes plus a terminator: the needed size
// is length + 1 and is always written back.
uint32_t OxStrCopyOut(const char* source, uint32_t length, char* destination, uint32_t* size);

// size bytes from the heap into *out: copied from source, or zeroed without
// one. OX_E_INVALID_ARG without out, OX_E_NO_MEMORY (and *out null) when
// memory runs out.
uint32_t OxAlloc(void** out, const void* source, size_t size);
// Frees *block and clears it; a null pointer or null block is accepted.
void OxFree(void** block);

// Typed forms, so callers need no casts.
template <typename T>
inline uint32_t OxAlloc(T** out, const void* source, size_t size) {
  void* block = nullptr;
  uint32_t rc = OxAlloc(out ? &block : nullptr, source, size);
  if (out) *out = static_cast<T*>(block);
  return rc;
}
template <typename T>
inline void OxFree(T** block) {
  if (!block) return;
  void* raw = const_cast<void*>(static_cast<const void*>(*block));
  OxFree(&raw);
  *block = nullptr;
}

// ---- bounded strings ---------------------------------------------------------
// Each cuts at the capacity, always terminates (when it may write at all) and
// answers true when the whole text fit.

// Null pointer or zero capacity: false, nothing written.
bool OxStrCopyA(char* destination, size_t capacity, const char* source);
bool OxStrCopyW(wchar_t* destination, size_t capacity, const wchar_t* source);
// Null pointer or zero capacity: false. Empty source: true, unchanged. A
// destination without a terminator inside its capacity: false, nothing written. A cut source
// is still appended as far as it fits.
bool OxStrCatA(char* destination, size_t capacity, const char* source);
bool OxStrCatW(wchar_t* destination, size_t capacity, const wchar_t* source);
// printf-style; null pointer or zero capacity: false.
bool OxFormatA(char* destination, size_t capacity, const char* format, ...);
bool OxFormatW(wchar_t* destination, size_t capacity, const wchar_t* format, ...);
bool OxFormatVA(char* destination, size_t capacity, const char* format, va_list args);
bool OxFormatVW(wchar_t* destination, size_t capacity, const wchar_t* format, va_list args);
// Negative, zero or positive. Null compares as "". Only 'A'..'Z' fold to
// 'a'..'z'; then ordered by code unit (unsigned).
int OxStrICmpA(const char* a, const char* b);
int OxStrICmpW(const wchar_t* a, const wchar_t* b);
// Lower-cases 'A'..'Z' among the first count units (clipped to the string's
// length); nothing else changes. Answers text (null for null).
wchar_t* OxStrLowerW(wchar_t* text, size_t count);

// ---- files -------------------------------------------------------------------

// Opens a buffered stream ("rb", "wb", ...); when the plain open fails the
// file is opened again sharing it with every reader and writer.
// OX_E_INVALID_ARG for a missing argument, OX_E_OPEN_FAILED.
uint32_t OxOpenFileA(FILE** stream, const char* path, const char* mode);
uint32_t OxOpenFileW(FILE** stream, const wchar_t* path, const wchar_t* mode);
// The whole file into a fresh buffer of *length + 1 bytes whose last byte is
// 0; the caller frees it with OxFree. The open codes, OX_E_NO_MEMORY, or
// OX_E_READ_FAILED for a short read (no buffer is handed out then).
uint32_t OxReadFileA(const char* path, uint8_t** data, uint32_t* length);
uint32_t OxReadFileW(const wchar_t* path, uint8_t** data, uint32_t* length);
// Closes *stream if there is one and clears it; always 0.
uint32_t OxCloseFile(FILE** stream);

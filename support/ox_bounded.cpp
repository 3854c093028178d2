// Bounded memory and string routines. Byte-level: no windows.h, so the native
// tools and fuzzers use the very same truncation rules as the engine.
#include "support/ox_common.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

void OxSecureFill(void* buffer, uint8_t value, size_t length) {
  if (!buffer || length == 0) return;
  // Through a volatile pointer the compiler may not drop the writes, even
  // when the buffer is freed right after (wiping a secret).
  volatile uint8_t* bytes = static_cast<volatile uint8_t*>(buffer);
  do {
    for (size_t i = 0; i < length; ++i) bytes[i] = value;
  } while (bytes[0] != value);
}

uint32_t OxMemCopyEx(void* destination, size_t destSize, const void* source, size_t count) {
  if (count == 0) return OX_OK;
  if (!destination) return OX_E_INVALID_ARG;
  // A refused copy leaves no stale bytes behind for the caller to mistake
  // for data.
  if (!source) {
    OxSecureFill(destination, 0, destSize);
    return OX_E_INVALID_DATA;
  }
  if (destSize < count) {
    OxSecureFill(destination, 0, destSize);
    return OX_E_DEST_TOO_SMALL;
  }
  memmove(destination, source, count);
  return OX_OK;
}

bool OxMemCopy(void* destination, size_t destSize, const void* source, size_t count) {
  return OxMemCopyEx(destination, destSize, source, count) == OX_OK;
}

bool OxWMemCopy(wchar_t* destination, size_t destUnits, const wchar_t* source, size_t countUnits) {
  // Sizes beyond what fits in bytes cannot be real buffers.
  const size_t limit = static_cast<size_t>(-1) / sizeof(wchar_t);
  if (destUnits > limit || countUnits > limit) return false;
  return OxMemCopy(destination, destUnits * sizeof(wchar_t), source, countUnits * sizeof(wchar_t));
}

bool OxMemMove(void* destination, size_t destSize, const void* source, size_t count) {
  if (count == 0) return true;
  if (!destination || !source || destSize < count) return false;
  memmove(destination, source, count);
  return true;
}

uint32_t OxCopyOut(const void* source, uint32_t length, void* destination, uint32_t* size) {
  if (!size) return OX_E_INVALID_ARG;
  if (destination) {
    if (*size < length) {
      *size = length;
      return OX_E_BUFFER_TOO_SMALL;
    }
    if (!OxMemCopy(destination, *size, source, length)) return OX_E_INVALID_DATA;
  }
  *size = length;
  return OX_OK;
}

uint32_t OxStrCopyOut(const char* source, uint32_t length, char* destination, uint32_t* size) {
  if (!size) return OX_E_INVALID_ARG;
  // The terminator needs one more byte; a length at the very top of the
  // range cannot be handed out at all.
  if (length == UINT32_MAX) return OX_E_INVALID_ARG;
  const uint32_t needed = length + 1;
  if (!destination) {
    *size = needed;
    return OX_OK;
  }
  const uint32_t given = *size;
  *size = needed;
  if (given < needed) return OX_E_BUFFER_TOO_SMALL;
  if (length != 0 && !OxMemCopy(destination, given, source, length)) return OX_E_INVALID_DATA;
  destination[length] = '\0';
  return OX_OK;
}

uint32_t OxAlloc(void** out, const void* source, size_t size) {
  if (!out) return OX_E_INVALID_ARG;
  // A zero-byte request still gets a block of its own, so a null pointer
  // always means "no memory".
  void* block = malloc(size ? size : 1);
  if (!block) {
    *out = nullptr;
    return OX_E_NO_MEMORY;
  }
  if (source && size)
    memcpy(block, source, size);
  else
    OxSecureFill(block, 0, size ? size : 1);
  *out = block;
  return OX_OK;
}

void OxFree(void** block) {
  if (!block) return;
  free(*block);
  *block = nullptr;
}

namespace {

// Length of text within its first capacity units, or capacity when no
// terminator lies inside them.
template <typename Char>
size_t BoundedLength(const Char* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n]) ++n;
  return n;
}

template <typename Char>
bool CopyBounded(Char* destination, size_t capacity, const Char* source) {
  if (!destination || !source || capacity == 0) return false;
  const size_t room = capacity - 1;
  size_t n = 0;
  while (n < room && source[n]) {
    destination[n] = source[n];
    ++n;
  }
  const bool whole = source[n] == 0;
  destination[n] = 0;
  return whole;
}

template <typename Char>
bool CatBounded(Char* destination, size_t capacity, const Char* source) {
  if (!destination || !source || capacity == 0) return false;
  if (source[0] == 0) return true;
  const size_t existing = BoundedLength(destination, capacity);
  if (existing >= capacity) return false;
  return CopyBounded(destination + existing, capacity - existing, source);
}

// Code units compare unsigned, so bytes above 0x7F sort after ASCII.
uint32_t CodeUnit(char c) { return static_cast<unsigned char>(c); }
uint32_t CodeUnit(wchar_t c) { return static_cast<uint32_t>(c); }

template <typename Char>
uint32_t FoldAscii(Char c) {
  const uint32_t u = CodeUnit(c);
  return (u >= 'A' && u <= 'Z') ? u + ('a' - 'A') : u;
}

template <typename Char>
int CompareFolded(const Char* a, const Char* b) {
  static const Char empty[1] = {0};
  if (!a) a = empty;
  if (!b) b = empty;
  for (;; ++a, ++b) {
    const uint32_t ca = FoldAscii(*a);
    const uint32_t cb = FoldAscii(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

}  // namespace

bool OxStrCopyA(char* destination, size_t capacity, const char* source) {
  return CopyBounded(destination, capacity, source);
}

bool OxStrCopyW(wchar_t* destination, size_t capacity, const wchar_t* source) {
  return CopyBounded(destination, capacity, source);
}

bool OxStrCatA(char* destination, size_t capacity, const char* source) {
  return CatBounded(destination, capacity, source);
}

bool OxStrCatW(wchar_t* destination, size_t capacity, const wchar_t* source) {
  return CatBounded(destination, capacity, source);
}

bool OxFormatVA(char* destination, size_t capacity, const char* format, va_list args) {
  if (!destination || !format || capacity == 0) return false;
#ifdef _WIN32
  // The runtime's own formatter, as for the wide text below: vsnprintf here
  // is mingw-w64's C99 one, whose code (with its floating-point conversion)
  // the stub would carry for nothing but this. It answers -1 when the output
  // is cut and then leaves the text unterminated.
  const size_t room = capacity - 1;
  const int written = _vsnprintf(destination, room, format, args);
  if (written < 0) {
    destination[room] = '\0';
    return false;
  }
  destination[written] = '\0';
  return true;
#else
  const int written = vsnprintf(destination, capacity, format, args);
  if (written < 0) {
    // An output error leaves the buffer undefined; hand back an empty text.
    destination[0] = '\0';
    return false;
  }
  destination[capacity - 1] = '\0';
  return static_cast<size_t>(written) < capacity;
#endif
}

bool OxFormatVW(wchar_t* destination, size_t capacity, const wchar_t* format, va_list args) {
  if (!destination || !format || capacity == 0) return false;
#ifdef _WIN32
  // The runtime's own wide formatter: "%s" takes a wide string here, as
  // every Windows caller writes it. It answers -1 when the output is cut and
  // then leaves the text unterminated.
  const size_t room = capacity - 1;
  const int written = _vsnwprintf(destination, room, format, args);
  if (written < 0) {
    destination[room] = L'\0';
    return false;
  }
  destination[written] = L'\0';
  return true;
#else
  const int written = vswprintf(destination, capacity, format, args);
  destination[capacity - 1] = L'\0';
  return written >= 0;
#endif
}

bool OxFormatA(char* destination, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int fit = OxFormatVA(destination, capacity, format, args);
  va_end(args);
  return fit;
}

bool OxFormatW(wchar_t* destination, size_t capacity, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int fit = OxFormatVW(destination, capacity, format, args);
  va_end(args);
  return fit;
}

int OxStrICmpA(const char* a, const char* b) { return CompareFolded(a, b); }

int OxStrICmpW(const wchar_t* a, const wchar_t* b) { return CompareFolded(a, b); }

wchar_t* OxStrLowerW(wchar_t* text, size_t count) {
  if (!text || count == 0) return text;
  for (size_t i = 0; i < count && text[i]; ++i) {
    if (text[i] >= L'A' && text[i] <= L'Z') text[i] = static_cast<wchar_t>(text[i] + (L'a' - L'A'));
  }
  return text;
}

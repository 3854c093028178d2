// Streams and whole-file reading. The wide forms exist on Windows only.
#include "support/ox_common.h"

#ifdef _WIN32
#include <share.h>
#endif

namespace {

FILE* OpenShared(const char* path, const char* mode) {
#ifdef _WIN32
  return _fsopen(path, mode, _SH_DENYNO);
#else
  return fopen(path, mode);
#endif
}

// Reads what the open stream holds; the stream stays the caller's.
uint32_t ReadWholeStream(FILE* stream, uint8_t** data, uint32_t* length) {
  if (fseek(stream, 0, SEEK_END) != 0) return OX_E_READ_FAILED;
  // A size the position cannot express (or an unseekable stream) is a read
  // that cannot be done whole.
  const long end = ftell(stream);
  if (end < 0 || static_cast<unsigned long>(end) >= UINT32_MAX) return OX_E_READ_FAILED;
  const uint32_t size = static_cast<uint32_t>(end);
  uint8_t* buffer = nullptr;
  uint32_t rc = OxAlloc(&buffer, nullptr, static_cast<size_t>(size) + 1);
  if (rc != OX_OK) return rc;
  if (fseek(stream, 0, SEEK_SET) != 0 || fread(buffer, 1, size, stream) != size) {
    OxFree(&buffer);
    return OX_E_READ_FAILED;
  }
  *data = buffer;
  *length = size;
  return OX_OK;
}

}  // namespace

uint32_t OxOpenFileA(FILE** stream, const char* path, const char* mode) {
  if (!stream || !path || !mode) return OX_E_INVALID_ARG;
  *stream = fopen(path, mode);
  if (!*stream) *stream = OpenShared(path, mode);
  return *stream ? OX_OK : OX_E_OPEN_FAILED;
}

uint32_t OxCloseFile(FILE** stream) {
  if (stream && *stream) {
    fclose(*stream);
    *stream = nullptr;
  }
  return OX_OK;
}

uint32_t OxReadFileA(const char* path, uint8_t** data, uint32_t* length) {
  if (!data || !length) return OX_E_INVALID_ARG;
  *data = nullptr;
  *length = 0;
  FILE* stream = nullptr;
  uint32_t rc = OxOpenFileA(&stream, path, "rb");
  if (rc != OX_OK) return rc;
  rc = ReadWholeStream(stream, data, length);
  OxCloseFile(&stream);
  return rc;
}

#ifdef _WIN32
uint32_t OxOpenFileW(FILE** stream, const wchar_t* path, const wchar_t* mode) {
  if (!stream || !path || !mode) return OX_E_INVALID_ARG;
  *stream = _wfopen(path, mode);
  if (!*stream) *stream = _wfsopen(path, mode, _SH_DENYNO);
  return *stream ? OX_OK : OX_E_OPEN_FAILED;
}

uint32_t OxReadFileW(const wchar_t* path, uint8_t** data, uint32_t* length) {
  if (!data || !length) return OX_E_INVALID_ARG;
  *data = nullptr;
  *length = 0;
  FILE* stream = nullptr;
  uint32_t rc = OxOpenFileW(&stream, path, L"rb");
  if (rc != OX_OK) return rc;
  rc = ReadWholeStream(stream, data, length);
  OxCloseFile(&stream);
  return rc;
}
#endif

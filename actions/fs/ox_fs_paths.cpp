// Bounded path building for the file-system helpers.
#include "actions/fs/ox_fs_internal.h"

#include <stdarg.h>

#include "support/ox_common.h"

bool OxPathFormat(wchar_t* destination, size_t capacity, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int whole = OxFormatVW(destination, capacity, format, args);
  va_end(args);
  return whole != 0;
}

// Start and stop of the library: a count guarded by one lock word. The first
// start prepares the curve table and takes a namespace reference; the last
// stop gives both back, in the reverse order.
#include "support/ox_common.h"

#include <windows.h>

#include "support/curve_table.h"
#include "support/ox_named_mutex.h"

namespace {

// The library's identification text, in the binary of every program that
// starts the library, where a look at the file finds it.
const char kIdentification[] = OX_COMMON_LIB_VERSION_TEXT;

volatile LONG g_lock = 0;
LONG g_startCount = 0;

void TakeLock() {
  while (InterlockedCompareExchange(&g_lock, 1, 0) != 0) Sleep(10);
}

void ReleaseLock() { InterlockedCompareExchange(&g_lock, 0, 1); }

}  // namespace

uint32_t OxCommonInit(void) {
  // Its address is used, so neither the compiler nor the linker's section
  // collection can drop the text.
  asm volatile("" : : "r"(kIdentification));
  TakeLock();
  if (g_startCount > 0) {
    ++g_startCount;
    ReleaseLock();
    return OX_OK;
  }
  const uint32_t rc = OxCurveTablePrepare();
  if (rc != OX_OK) {
    ReleaseLock();
    return rc;
  }
  // Without a namespace the mutex names fall back to "Global", so a
  // failure here costs nothing the library's users would see.
  OxNamespaceAcquire(nullptr);
  g_startCount = 1;
  ReleaseLock();
  return OX_OK;
}

uint32_t OxCommonUninit(void) {
  TakeLock();
  // Every way out releases the lock, or the next start would wait for ever.
  if (g_startCount == 0) {
    ReleaseLock();
    return OX_COMMON_NOT_STARTED;
  }
  if (--g_startCount == 0) {
    OxNamespaceRelease();
    OxCurveTableRelease();
  }
  ReleaseLock();
  return OX_OK;
}

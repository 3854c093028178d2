#include "support/curve_table.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "core/result_codes.h"

namespace {

struct CurveEntry {
  uint32_t keyType;
  const char* name;
  uint32_t coordinateSize;  // the field size, (bits + 7) / 8
};

const CurveEntry kCurves[] = {
    {0x002, "SM2", 32},        {0x101, "prime192v1", 24}, {0x102, "secp224r1", 28},
    {0x103, "prime256v1", 32}, {0x104, "secp384r1", 48},  {0x105, "secp521r1", 66},
    {0x111, "secp192k1", 24},  {0x112, "secp224k1", 28},  {0x113, "secp256k1", 32},
};
const size_t kCurveCount = sizeof(kCurves) / sizeof(kCurves[0]);

// A spin lock rather than std::mutex: the installer stub links this file, and
// std::mutex brings the thread library and its exceptions with it. Every hold
// is short: one allocation and copy of the table, or one lookup.
std::atomic_flag g_lock = ATOMIC_FLAG_INIT;
unsigned g_references = 0;
CurveEntry* g_table = nullptr;  // written under the lock, read by the parser

class Hold {
 public:
  Hold() {
    while (g_lock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Hold() { g_lock.clear(std::memory_order_release); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
};

// Copies the entry out under the lock, so a release cannot pull it away.
bool Find(uint32_t keyType, CurveEntry* found) {
  Hold hold;
  if (g_table == nullptr) return false;
  for (size_t i = 0; i < kCurveCount; ++i) {
    if (g_table[i].keyType == keyType) {
      *found = g_table[i];
      return true;
    }
  }
  return false;
}

}  // namespace

uint32_t OxCurveTablePrepare(void) {
  Hold hold;
  if (g_references == 0) {
    g_table = static_cast<CurveEntry*>(malloc(sizeof(kCurves)));
    if (g_table == nullptr) return OX_E_NO_MEMORY;
    memcpy(g_table, kCurves, sizeof(kCurves));
  }
  ++g_references;
  return 0;
}

void OxCurveTableRelease(void) {
  Hold hold;
  if (g_references == 0) return;
  if (--g_references == 0) {
    free(g_table);
    g_table = nullptr;
  }
}

uint32_t OxCurveCoordinateSize(uint32_t keyType) {
  CurveEntry entry;
  return Find(keyType, &entry) ? entry.coordinateSize : 0;
}

const char* OxCurveName(uint32_t keyType) {
  CurveEntry entry;
  return Find(keyType, &entry) ? entry.name : nullptr;
}

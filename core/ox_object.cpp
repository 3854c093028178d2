#include "core/ox_object.h"

int32_t COxObject::AddRef() { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t COxObject::Release() {
  // acq_rel: whatever another thread did to the object before its Release
  // is visible to the thread that deletes it.
  int32_t count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  return count;
}

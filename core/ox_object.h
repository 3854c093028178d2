// The reference-counted root of the engine's classes.
//
// A new object starts at count 0: the engine makes its objects with new or as
// members and deletes them directly, so one AddRef followed by one Release
// deletes an object made with new. Only the count changes atomically; every
// other operation belongs to the one thread that uses the object.
#pragma once

#include <atomic>
#include <cstdint>

class IOxObject {
 public:
  virtual ~IOxObject() = default;
  // Both answer the new count.
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
};

class COxObject : public IOxObject {
 public:
  COxObject() = default;
  // A copy would share nothing with its source but must not inherit its
  // count, and engine objects have single owners: no copies.
  COxObject(const COxObject&) = delete;
  COxObject& operator=(const COxObject&) = delete;

  int32_t AddRef() override;
  // Deletes the object when the new count is 0.
  int32_t Release() override;

 private:
  std::atomic<int32_t> refCount_{0};
};

// Reference counting of engine objects.
#include <gtest/gtest.h>

#include <windows.h>

#include "core/ox_object.h"
#include "engine/ox_setup_status.h"
#include "script/ox_setup_info.h"

namespace {

class Counted : public COxObject {
 public:
  explicit Counted(LONG* deletions) : deletions_(deletions) {}
  ~Counted() override { InterlockedIncrement(deletions_); }

 private:
  LONG* deletions_;
};

struct Hammer {
  IOxObject* object;
  int rounds;
};

DWORD WINAPI HammerCounts(void* argument) {
  Hammer* hammer = static_cast<Hammer*>(argument);
  for (int i = 0; i < hammer->rounds; ++i) {
    hammer->object->AddRef();
    hammer->object->Release();
  }
  return 0;
}

}  // namespace

TEST(OxObject, OneAddRefAndOneReleaseDelete) {
  LONG deletions = 0;
  Counted* object = new Counted(&deletions);
  EXPECT_EQ(1, object->AddRef());
  EXPECT_EQ(2, object->AddRef());
  EXPECT_EQ(1, object->Release());
  EXPECT_EQ(0, deletions);
  EXPECT_EQ(0, object->Release());
  EXPECT_EQ(1, deletions);
}

TEST(OxObject, CountsStayExactAcrossThreads) {
  // Four threads take and drop references at once while the test holds one:
  // a lost update would delete the object early or never.
  LONG deletions = 0;
  Counted* object = new Counted(&deletions);
  ASSERT_EQ(1, object->AddRef());
  Hammer hammer = {object, 20000};
  HANDLE threads[4];
  for (HANDLE& thread : threads) {
    thread = CreateThread(nullptr, 0, HammerCounts, &hammer, 0, nullptr);
    ASSERT_NE(nullptr, thread);
  }
  WaitForMultipleObjects(4, threads, TRUE, INFINITE);
  for (HANDLE thread : threads) CloseHandle(thread);
  EXPECT_EQ(0, deletions);
  EXPECT_EQ(2, object->AddRef());
  EXPECT_EQ(1, object->Release());
  EXPECT_EQ(0, object->Release());
  EXPECT_EQ(1, deletions);
}

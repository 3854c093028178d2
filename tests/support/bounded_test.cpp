// The bounded memory and string routines at their limits. No windows.h: the
// same cases run natively and under Wine.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "support/ox_common.h"

namespace {

TEST(StrCopy, CutsAtCapacityAndAlwaysTerminates) {
  struct Case {
    size_t capacity;
    const wchar_t* source;
    const wchar_t* expect;
    int fit;
  };
  const Case cases[] = {
      {4, L"abcdef", L"abc", 0},
      {6, L"abcdef", L"abcde", 0},
      {7, L"abcdef", L"abcdef", 1},
      {8, L"abcdef", L"abcdef", 1},
      {1, L"abcdef", L"", 0},
      {1, L"", L"", 1},
      {3, L"", L"", 1},
  };
  for (const Case& c : cases) {
    wchar_t buffer[16];
    wmemset(buffer, L'#', 16);
    EXPECT_EQ(c.fit, OxStrCopyW(buffer, c.capacity, c.source)) << "capacity " << c.capacity;
    EXPECT_EQ(std::wstring(c.expect), std::wstring(buffer)) << "capacity " << c.capacity;
    // Nothing beyond the capacity is touched.
    for (size_t i = c.capacity; i < 16; ++i)
      EXPECT_EQ(L'#', buffer[i]) << "capacity " << c.capacity << " unit " << i;
  }
}

TEST(StrCopy, RefusesMissingArgumentsAndZeroCapacity) {
  char a[4] = {'x', 'x', 'x', 0};
  EXPECT_FALSE(OxStrCopyA(a, 0, "ab"));
  EXPECT_EQ('x', a[0]);
  EXPECT_FALSE(OxStrCopyA(a, 4, nullptr));
  EXPECT_EQ('x', a[0]);
  EXPECT_FALSE(OxStrCopyA(nullptr, 4, "ab"));
  EXPECT_TRUE(OxStrCopyA(a, 4, "abc"));
  EXPECT_STREQ("abc", a);
  EXPECT_FALSE(OxStrCopyA(a, 3, "abc"));
  EXPECT_STREQ("ab", a);
}

TEST(StrCat, AppendsWithinCapacity) {
  struct Case {
    const char* start;
    size_t capacity;
    const char* source;
    const char* expect;
    int fit;
  };
  const Case cases[] = {
      {"ab", 8, "cd", "abcd", 1}, {"ab", 5, "cd", "abcd", 1},
      {"ab", 4, "cd", "abc", 0},  // the cut part is still appended
      {"ab", 3, "cd", "ab", 0},   // no room at all: unchanged
      {"ab", 3, "", "ab", 1},     // an empty source always fits
      {"", 3, "xyz", "xy", 0},
  };
  for (const Case& c : cases) {
    char buffer[16];
    memset(buffer, '#', sizeof(buffer));
    strcpy(buffer, c.start);
    EXPECT_EQ(c.fit, OxStrCatA(buffer, c.capacity, c.source)) << c.start << "+" << c.source;
    EXPECT_STREQ(c.expect, buffer) << c.start << "+" << c.source << " cap " << c.capacity;
  }
}

TEST(StrCat, DestinationWithoutTerminatorInsideCapacityIsLeftAlone) {
  wchar_t buffer[6] = {L'a', L'b', L'c', L'd', L'#', L'#'};
  EXPECT_FALSE(OxStrCatW(buffer, 4, L"x"));
  EXPECT_EQ(L'd', buffer[3]);
  EXPECT_EQ(L'#', buffer[4]);
  // An empty source is a complete append even then.
  EXPECT_TRUE(OxStrCatW(buffer, 4, L""));
  EXPECT_FALSE(OxStrCatW(buffer, 0, L"x"));
  EXPECT_FALSE(OxStrCatW(nullptr, 4, L"x"));
}

TEST(Format, CutsAtCapacityMinusOne) {
  struct Case {
    size_t capacity;
    const char* expect;
    int fit;
  };
  const Case cases[] = {
      {32, "OxKeyPackage_0000BEEF\\", 1},
      {23, "OxKeyPackage_0000BEEF\\", 1},
      {22, "OxKeyPackage_0000BEEF", 0},
      {5, "OxKe", 0},
      {1, "", 0},
  };
  for (const Case& c : cases) {
    char narrow[32];
    memset(narrow, '#', sizeof(narrow));
    EXPECT_EQ(c.fit, OxFormatA(narrow, c.capacity, "OxKeyPackage_%08X\\", 0xBEEFu)) << c.capacity;
    EXPECT_STREQ(c.expect, narrow) << c.capacity;

    wchar_t wide[32];
    wmemset(wide, L'#', 32);
    EXPECT_EQ(c.fit, OxFormatW(wide, c.capacity, L"OxKeyPackage_%08X\\", 0xBEEFu)) << c.capacity;
    std::wstring expectWide(c.expect, c.expect + strlen(c.expect));
    EXPECT_EQ(expectWide, std::wstring(wide)) << c.capacity;
  }
  char untouched[2] = {'#', 0};
  EXPECT_FALSE(OxFormatA(untouched, 0, "x"));
  EXPECT_EQ('#', untouched[0]);
}

#ifdef _WIN32
TEST(Format, WideStringArgumentsAreWide) {
  // Callers write "%s" for a wide text in a wide format, as is usual on
  // Windows; "%S" then means an 8-bit one.
  wchar_t out[64];
  EXPECT_TRUE(OxFormatW(out, 64, L"%s_Discard_%d|%S", L"C:\\a b\\x.dll", 3, "n"));
  EXPECT_EQ(std::wstring(L"C:\\a b\\x.dll_Discard_3|n"), std::wstring(out));
}
#endif

TEST(StrICmp, FoldsOnlyAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"Insall", "INSALL", 0}, {"abc", "abd", -1}, {"abd", "ABC", 1}, {"ab", "abc", -1},
      {"", nullptr, 0},        {nullptr, "a", -1}, {"[", "a", -1},  // '[' sits between 'Z' and 'a': compared unfolded
      {"\xC4", "\xE4", -1},                                         // no folding beyond ASCII
      {"\xE4", "z", 1},                                             // bytes compare unsigned
  };
  for (const Case& c : cases) {
    const int r = OxStrICmpA(c.a, c.b);
    const int sign = r < 0 ? -1 : (r > 0 ? 1 : 0);
    EXPECT_EQ(c.sign, sign) << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
  }
  EXPECT_EQ(0, OxStrICmpW(L"/UNINSTALL", L"/uninstall"));
  EXPECT_NE(0, OxStrICmpW(L"\x00C4", L"\x00E4"));
  EXPECT_LT(OxStrICmpW(L"a", L"\x4E2D"), 0);
}

TEST(StrLower, LowersAsciiWithinCountOnly) {
  struct Case {
    const wchar_t* text;
    size_t count;
    const wchar_t* expect;
  };
  const Case cases[] = {
      {L"UNINSTALL.EXE", 100, L"uninstall.exe"},
      {L"UNINSTALL.EXE", 3, L"uniNSTALL.EXE"},
      {L"ABC", 0, L"ABC"},
      {L"\x00C4Z", 2, L"\x00C4z"},
  };
  for (const Case& c : cases) {
    wchar_t buffer[32];
    wcscpy(buffer, c.text);
    EXPECT_EQ(buffer, OxStrLowerW(buffer, c.count));
    EXPECT_EQ(std::wstring(c.expect), std::wstring(buffer)) << c.count;
  }
  EXPECT_EQ(nullptr, OxStrLowerW(nullptr, 4));
}

TEST(MemCopyEx, AnswersAndZeroingAtTheLimits) {
  const uint8_t source[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    size_t size;
    bool nullDest;
    bool nullSource;
    size_t count;
    uint32_t rc;
    bool zeroed;
  };
  const Case cases[] = {
      {8, false, false, 9, OX_E_DEST_TOO_SMALL, true},
      {8, false, true, 4, OX_E_INVALID_DATA, true},
      {8, true, false, 4, OX_E_INVALID_ARG, false},
      {8, false, false, 0, OX_OK, false},
      {8, false, true, 0, OX_OK, false},
      {8, false, false, 8, OX_OK, false},
  };
  for (const Case& c : cases) {
    uint8_t dest[12];
    memset(dest, 0xAA, sizeof(dest));
    const uint32_t rc =
        OxMemCopyEx(c.nullDest ? nullptr : dest, c.size, c.nullSource ? nullptr : source, c.count);
    EXPECT_EQ(c.rc, rc) << "size " << c.size << " count " << c.count;
    for (size_t i = 0; i < 8; ++i) {
      const uint8_t expect = c.zeroed ? 0 : (c.rc == OX_OK && i < c.count ? source[i] : 0xAA);
      EXPECT_EQ(expect, dest[i]) << "size " << c.size << " count " << c.count << " byte " << i;
    }
    EXPECT_EQ(0xAA, dest[8]) << "beyond the destination size";
  }
  EXPECT_FALSE(OxMemCopy(nullptr, 8, source, 2));
  uint8_t dest[4];
  EXPECT_TRUE(OxMemCopy(dest, 4, source, 4));
  EXPECT_EQ(4, dest[3]);
}

TEST(MemCopyEx, OverlapIsAllowed) {
  char text[] = "abcdef";
  EXPECT_EQ(OX_OK, OxMemCopyEx(text + 1, 5, text, 5));
  EXPECT_STREQ("aabcde", text);
  wchar_t wide[] = L"abcdef";
  EXPECT_TRUE(OxWMemCopy(wide, 6, wide + 2, 4));
  EXPECT_EQ(std::wstring(L"cdefef"), std::wstring(wide));
  EXPECT_FALSE(OxWMemCopy(wide, 3, wide + 2, 4));
  EXPECT_EQ(std::wstring(L"\0\0\0", 3), std::wstring(wide, 3));
}

TEST(MemMove, RefusesWithoutTouching) {
  const char source[] = "12345";
  struct Case {
    size_t size;
    bool nullDest;
    bool nullSource;
    size_t count;
    int ok;
  };
  const Case cases[] = {
      {4, false, false, 5, 0}, {5, false, false, 5, 1}, {4, true, false, 2, 0},
      {4, false, true, 2, 0},  {4, false, true, 0, 1},
  };
  for (const Case& c : cases) {
    char dest[8];
    memset(dest, '#', sizeof(dest));
    EXPECT_EQ(c.ok, OxMemMove(c.nullDest ? nullptr : dest, c.size, c.nullSource ? nullptr : source, c.count))
        << "size " << c.size << " count " << c.count;
    if (!c.ok || c.count == 0)
      EXPECT_EQ('#', dest[0]) << "size " << c.size << " count " << c.count;
    else
      EXPECT_EQ(0, memcmp(dest, source, c.count));
  }
}

TEST(CopyOut, SizeQueryConvention) {
  const uint8_t data[5] = {1, 2, 3, 4, 5};
  struct Case {
    bool withDest;
    uint32_t given;
    uint32_t rc;
    uint32_t after;
    bool copied;
  };
  const Case cases[] = {
      {false, 0, OX_OK, 5, false},
      {true, 4, OX_E_BUFFER_TOO_SMALL, 5, false},
      {true, 5, OX_OK, 5, true},
      {true, 9, OX_OK, 5, true},
  };
  for (const Case& c : cases) {
    uint8_t dest[9];
    memset(dest, 0xEE, sizeof(dest));
    uint32_t size = c.given;
    EXPECT_EQ(c.rc, OxCopyOut(data, 5, c.withDest ? dest : nullptr, &size)) << c.given;
    EXPECT_EQ(c.after, size) << c.given;
    EXPECT_EQ(c.copied, memcmp(dest, data, 5) == 0) << c.given;
  }
  EXPECT_EQ(OX_E_INVALID_ARG, OxCopyOut(data, 5, nullptr, nullptr));
}

TEST(StrCopyOut, NeedsRoomForTheTerminator) {
  const char guid[] = "0f8fad5b-d9cb-469f-a165-70867728950e";
  ASSERT_EQ(36u, strlen(guid));
  struct Case {
    bool withDest;
    uint32_t given;
    uint32_t rc;
    uint32_t after;
  };
  const Case cases[] = {
      {true, 36, OX_E_BUFFER_TOO_SMALL, 37},
      {true, 37, OX_OK, 37},
      {true, 64, OX_OK, 37},
      {false, 0, OX_OK, 37},
  };
  for (const Case& c : cases) {
    char dest[64];
    memset(dest, '#', sizeof(dest));
    uint32_t size = c.given;
    EXPECT_EQ(c.rc, OxStrCopyOut(guid, 36, c.withDest ? dest : nullptr, &size)) << c.given;
    EXPECT_EQ(c.after, size) << c.given;
    if (c.rc == OX_OK && c.withDest)
      EXPECT_STREQ(guid, dest);
    else
      EXPECT_EQ('#', dest[0]);
  }
  EXPECT_EQ(OX_E_INVALID_ARG, OxStrCopyOut(guid, 36, nullptr, nullptr));
}

TEST(SecureFill, FillsEveryByteAndIgnoresEmptyRequests) {
  uint8_t buffer[33];
  memset(buffer, 0x11, sizeof(buffer));
  OxSecureFill(buffer, 0x5C, 32);
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(0x5C, buffer[i]) << i;
  EXPECT_EQ(0x11, buffer[32]);
  OxSecureFill(buffer, 0x00, 0);
  EXPECT_EQ(0x5C, buffer[0]);
  OxSecureFill(nullptr, 0x00, 8);
}

TEST(Alloc, CopiesOrZeroesAndFreeClears) {
  const char source[] = "script";
  char* copy = nullptr;
  ASSERT_EQ(OX_OK, OxAlloc(&copy, source, sizeof(source)));
  ASSERT_NE(nullptr, copy);
  EXPECT_STREQ("script", copy);
  OxFree(&copy);
  EXPECT_EQ(nullptr, copy);

  uint8_t* zeroed = nullptr;
  ASSERT_EQ(OX_OK, OxAlloc(&zeroed, nullptr, 100));
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ(0, zeroed[i]) << i;
  OxFree(&zeroed);

  EXPECT_EQ(OX_E_INVALID_ARG, OxAlloc(static_cast<void**>(nullptr), source, 4));
  void* empty = nullptr;
  OxFree(&empty);
  OxFree(static_cast<void**>(nullptr));

  void* huge = reinterpret_cast<void*>(1);
  EXPECT_EQ(OX_E_NO_MEMORY, OxAlloc(&huge, nullptr, static_cast<size_t>(-1) - 64));
  EXPECT_EQ(nullptr, huge);
}

}  // namespace

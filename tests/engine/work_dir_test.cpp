// The temporary directory and the fresh names of work directories and
// uninstall copies.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "engine/ox_private_security.h"
#include "engine/ox_temp_dir.h"
#include "engine/ox_work_directory.h"
#include "tests/common/ox_test_env.h"

namespace {

// Points TMP and TEMP somewhere else for the life of the object.
class TempVariables {
 public:
  // Reads both variables before either is overwritten, so the destructor has the old values to put
  // back. The environment belongs to the whole process: every lookup of TMP or TEMP sees the new
  // folder until this object goes out of scope.
  explicit TempVariables(const std::wstring& value) {
    Save(L"TMP", &tmp_);
    Save(L"TEMP", &temp_);
    SetEnvironmentVariableW(L"TMP", value.c_str());
    SetEnvironmentVariableW(L"TEMP", value.c_str());
  }
  ~TempVariables() {
    // An empty saved string means the variable was not set, since Save leaves the string alone
    // when the lookup returns 0. Passing null then deletes the variable again instead of leaving
    // it behind with an empty value.
    SetEnvironmentVariableW(L"TMP", tmp_.empty() ? nullptr : tmp_.c_str());
    SetEnvironmentVariableW(L"TEMP", temp_.empty() ? nullptr : temp_.c_str());
  }

 private:
  static void Save(const wchar_t* name, std::wstring* value) {
    wchar_t buffer[1024] = {};
    if (GetEnvironmentVariableW(name, buffer, 1024)) *value = buffer;
  }
  std::wstring tmp_;
  std::wstring temp_;
};

// The folder the choice falls back to. The closing backslash matters because SamePath compares
// whole strings, so "C:\Windows\Temp" would not match "C:\Windows\Temp\".
std::wstring WindowsTemp() {
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  return std::wstring(windows) + L"\\Temp\\";
}

std::wstring Hex8(uint32_t number) {
  wchar_t digits[16];
  // Pads with zeros to eight upper-case digits, so 0x1A2B becomes "00001A2B". A 32-bit number
  // never needs more than eight digits, which leaves room for the terminator in the 16 units.
  wsprintfW(digits, L"%08X", number);
  return digits;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  // Compares the characters ordinally and ignores case, with no language rules, much as file names
  // are matched. Nothing is normalised, so slashes, short names and closing backslashes have to
  // agree already.
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

TEST(TempDirectory, TheUsersTempWhenItExists) {
  oxtest::ScratchDir dir(L"oxtempdir");
  // Declared after the scratch directory and so destroyed before it: the old variables are back
  // before the folder's object ends.
  TempVariables temp(dir.Path());
  std::wstring chosen;
  ASSERT_TRUE(OxChooseTempDirectory(&chosen));
  EXPECT_TRUE(SamePath(dir.Path(), chosen)) << oxtest::Narrow(chosen);
}

TEST(TempDirectory, SkipsMissingAndUnrepresentableFolders) {
  oxtest::ScratchDir dir(L"oxtempdir");
  // U+4E2D has no place in code page 1252, which the tests run with.
  const std::wstring chinese = dir / L"\x4E2D\x6587\\";
  ASSERT_TRUE(CreateDirectoryW(chinese.c_str(), nullptr));
  struct Case {
    const char* what;
    std::wstring temp;
  };
  const Case cases[] = {
      {"a TEMP that does not exist", dir / L"missing\\"},
      {"a TEMP the ANSI code page cannot hold", chinese},
  };
  // The second case rests on this code page. Under UTF-8 the Chinese folder would be representable
  // and rightly chosen, so the test stops here rather than blame the choice.
  ASSERT_EQ(1252u, GetACP());
  for (const Case& c : cases) {
    // Built anew on each pass. Its destructor restores the real values at the end of the pass, so
    // no case sees the folder of the one before.
    TempVariables temp(c.temp);
    std::wstring chosen;
    ASSERT_TRUE(OxChooseTempDirectory(&chosen)) << c.what;
    EXPECT_TRUE(SamePath(WindowsTemp(), chosen)) << c.what << ": " << oxtest::Narrow(chosen);
  }
}

// Where the ANSI code page is UTF-8 (65001), every temporary folder fits it.
// Windows refuses WC_NO_BEST_FIT_CHARS and the used-default flag for code
// page 65001, and a check that asked with them would refuse every folder;
// Wine accepts them, so a stand-in answers as Windows does. The code page is
// the check's argument, so this runs under the tests' own 1252.
int WINAPI AsWindowsDoes(UINT codePage, DWORD flags, LPCWCH text, int units, LPSTR bytes, int capacity,
                         LPCCH defaultChar, LPBOOL usedDefault) {
  // WC_ERR_INVALID_CHARS is the one flag let through for these code pages. A call with CP_UTF8 and
  // WC_NO_BEST_FIT_CHARS gets 0 and ERROR_INVALID_PARAMETER, while the same call with 1252 goes on
  // to the real function.
  if ((codePage == CP_UTF8 || codePage == 65000) &&
      ((flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0 || defaultChar || usedDefault)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return WideCharToMultiByte(codePage, flags, text, units, bytes, capacity, defaultChar, usedDefault);
}

// The same Chinese text fits UTF-8 and 936 but not 1252, so the answer must follow the code page
// passed in. The lone surrogate shows that UTF-8 is still checked: without WC_ERR_INVALID_CHARS
// the conversion would put a replacement character in its place and report success.
TEST(TempDirectoryUtf8, EveryFolderFitsTheUtf8CodePage) {
  struct Case {
    const wchar_t* text;
    UINT codePage;
    bool fits;
  };
  const Case cases[] = {
      {L"C:\\users\\me\\Temp\\", CP_UTF8, true},
      {L"C:\\users\\\x4E2D\x6587\\Temp\\", CP_UTF8, true},
      {L"C:\\users\\\x0E01\\Temp\\", CP_UTF8, true},
      {L"C:\\bad\xD800\\", CP_UTF8, false},  // a lone surrogate
      {L"C:\\users\\\x4E2D\x6587\\", 1252, false},
      {L"C:\\users\\me\\", 1252, true},
      {L"C:\\users\\\x4E2D\x6587\\", 936, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.fits, OxFitsCodePage(c.text, c.codePage, AsWindowsDoes))
        << oxtest::Narrow(c.text) << " in " << c.codePage;
  }
}

TEST(FreshNames, AnExistingDirectoryIsLeftAloneAndAnotherIsUsed) {
  oxtest::ScratchDir dir(L"oxfresh");
  // Two drawers with the same seed give the same numbers. This one is used up to learn the names
  // in advance, and a second one with seed 12345 is then handed to the code under test.
  COxNameDrawer preview(12345);
  const uint32_t first = preview.Next();
  const uint32_t second = preview.Next();
  const std::wstring taken = dir / (L"OxKeyPackage_" + Hex8(first)).c_str();
  ASSERT_TRUE(CreateDirectoryW(taken.c_str(), nullptr));
  // A file inside the taken directory shows afterwards that the directory was neither emptied nor
  // replaced.
  ASSERT_TRUE(oxtest::WriteFileBytes(taken + L"\\theirs.txt", "someone else's"));

  COxNameDrawer drawer(12345);
  std::wstring created;
  // The first draw meets the existing directory, so the call must draw again and succeed with the
  // second number. The exact comparison below also pins that one number is spent per attempt and
  // that the returned path ends in a backslash.
  ASSERT_EQ(0u, OxCreateFreshDirectory(dir.Path(), L"OxKeyPackage_", &drawer, &created));
  EXPECT_EQ(dir / (L"OxKeyPackage_" + Hex8(second) + L"\\").c_str(), created);
  EXPECT_TRUE(oxtest::FileExists(taken + L"\\theirs.txt"));
}

TEST(FreshNames, TwoRunsStartedInTheSameSecondGetTwoDirectories) {
  oxtest::ScratchDir dir(L"oxfresh");
  // Both processes seed with the same time and so draw the same numbers.
  COxNameDrawer firstRun(777);
  COxNameDrawer secondRun(777);
  std::wstring a, b;
  ASSERT_EQ(0u, OxCreateFreshDirectory(dir.Path(), L"OxKeyPackage_", &firstRun, &a));
  // The first number drawn here is the one the first run has already used for its directory.
  // Creating it fails because the name exists, and that failure is what sends this run on to its
  // next number.
  ASSERT_EQ(0u, OxCreateFreshDirectory(dir.Path(), L"OxKeyPackage_", &secondRun, &b));
  EXPECT_NE(a, b);
  EXPECT_TRUE(oxtest::FileExists(a));
  EXPECT_TRUE(oxtest::FileExists(b));
  // The prefix has 13 characters, then come 8 digits and 1 backslash, 22 in all after the parent's
  // path. The sum leaves no room for a separator, so the parent's path has to end in its own.
  EXPECT_EQ(dir.Path().size() + 13 + 8 + 1, a.size()) << oxtest::Narrow(a);
}

TEST(FreshNames, EightUpperCaseHexDigits) {
  oxtest::ScratchDir dir(L"oxfresh");
  std::wstring created;
  // With no drawer passed, the function finds its own numbers, so only the shape of the name can
  // be checked here.
  ASSERT_EQ(0u, OxCreateFreshDirectory(dir.Path(), L"OxKeyPackage_", nullptr, &created));
  const std::wstring name = created.substr(dir.Path().size());
  // Stops the test on a wrong length, because the checks below cut the name at position 13 and
  // read its last character, which a shorter name might not have.
  ASSERT_EQ(13u + 8u + 1u, name.size()) << oxtest::Narrow(name);
  EXPECT_EQ(L"OxKeyPackage_", name.substr(0, 13));
  for (wchar_t c : name.substr(13, 8)) EXPECT_TRUE(iswdigit(c) || (c >= L'A' && c <= L'F'));
  EXPECT_EQ(L'\\', name.back());
}

TEST(FreshNames, ACopyNeverOverwritesAnExistingFile) {
  oxtest::ScratchDir dir(L"oxfresh");
  const std::wstring source = dir / L"source.bin";
  ASSERT_TRUE(oxtest::WriteFileBytes(source, "new copy"));
  COxNameDrawer preview(99);
  // Takes the first name that a drawer seeded with 99 will produce, so the copy below has to step
  // over it.
  const std::wstring taken = dir / (L"Uninstallation_" + Hex8(preview.Next()) + L".exe").c_str();
  ASSERT_TRUE(oxtest::WriteFileBytes(taken, "running copy"));

  COxNameDrawer drawer(99);
  std::wstring copy;
  ASSERT_EQ(0u, OxCopyToFreshName(source, dir.Path(), L"Uninstallation_", L".exe", &drawer, &copy));
  EXPECT_NE(taken, copy);
  std::string bytes;
  // Both files are read back. A different name alone would not show that the file already there
  // kept its bytes, nor that the new one received the source's.
  ASSERT_TRUE(oxtest::ReadFileBytes(taken, &bytes));
  EXPECT_EQ("running copy", bytes);
  ASSERT_TRUE(oxtest::ReadFileBytes(copy, &bytes));
  EXPECT_EQ("new copy", bytes);
}

TEST(FreshNames, AMissingParentFailsInsteadOfLooping) {
  oxtest::ScratchDir dir(L"oxfresh");
  std::wstring created;
  // Another draw cures a taken name but not a missing parent, where every name would fail alike.
  // The error therefore has to come back to the caller at once, with the output string still
  // empty.
  EXPECT_EQ(static_cast<uint32_t>(ERROR_PATH_NOT_FOUND),
            OxCreateFreshDirectory(dir / L"no\\such\\", L"OxKeyPackage_", nullptr, &created));
  EXPECT_TRUE(created.empty());
}

TEST(FreshNames, NamesAreNotTheClockSeededOnes) {
  // A name drawn from the time of the run's start could be predicted, and a
  // directory or file of that name planted first.
  oxtest::ScratchDir dir(L"oxfresh");
  const uint32_t now = static_cast<uint32_t>(time(nullptr));
  std::wstring created;
  ASSERT_EQ(0u, OxCreateFreshDirectory(dir.Path(), L"OxKeyPackage_", nullptr, &created));
  // Tries the ten seeds from now - 5 to now + 4, in case the clock ticks between reading the time
  // and creating the directory. Ending on inequality keeps the loop right even if the unsigned sum
  // wraps round.
  for (uint32_t seed = now - 5; seed != now + 5; ++seed) {
    COxNameDrawer predicted(seed);
    // Four draws per seed also cover a name reached after skipping taken ones. That makes 40
    // guesses against 2^32 possible numbers, so a chance match is very unlikely.
    for (int draw = 0; draw < 4; ++draw) {
      const std::wstring guess = dir / (L"OxKeyPackage_" + Hex8(predicted.Next()) + L"\\").c_str();
      EXPECT_NE(guess, created) << "predicted from the clock: " << oxtest::Narrow(created);
    }
  }
}

unsigned char g_rtlCalls = 0;
// A negative status means failure. The buffer is left untouched, so the number expected in that
// case can only have come from the second generator.
long __stdcall FailingBcrypt(void*, unsigned char*, unsigned long, unsigned long) {
  return static_cast<long>(0xC0000001);  // STATUS_UNSUCCESSFUL
}
// Fills the buffer with 11 22 33 44, which a little-endian machine reads as 0x44332211. The
// expected number thus shows that all four bytes were requested and used. Zero is the success
// status here.
long __stdcall FixedBcrypt(void*, unsigned char* buffer, unsigned long length, unsigned long) {
  for (unsigned long i = 0; i < length; ++i) buffer[i] = static_cast<unsigned char>(0x11 * (i + 1));
  return 0;
}
// Reports success with a nonzero value, the opposite of the bcrypt call, so the caller must not
// test both results the same way. The counter tells whether this generator was asked at all.
unsigned char __stdcall FixedRtl(void* buffer, unsigned long length) {
  ++g_rtlCalls;
  memset(buffer, 0xAB, length);
  return 1;
}

TEST(FreshNames, TheSystemGeneratorsInTurn) {
  struct Case {
    const char* what;
    OxRandomCalls calls;
    bool drawn;
    uint32_t number;
    unsigned char rtlCalls;
  };
  const Case cases[] = {
      {"BCryptGenRandom first", {FixedBcrypt, FixedRtl}, true, 0x44332211u, 0},
      {"RtlGenRandom where bcrypt is absent", {nullptr, FixedRtl}, true, 0xABABABABu, 1},
      {"RtlGenRandom where bcrypt fails", {FailingBcrypt, FixedRtl}, true, 0xABABABABu, 1},
      {"neither", {nullptr, nullptr}, false, 0, 0},
  };
  for (const Case& c : cases) {
    // The counter is global, so it is cleared for each case. A count of 0 in the first row shows
    // that the second generator is left alone once the first has delivered.
    g_rtlCalls = 0;
    uint32_t number = 0;
    EXPECT_EQ(c.drawn, OxSystemRandom(c.calls, &number)) << c.what;
    if (c.drawn) EXPECT_EQ(c.number, number) << c.what;
    EXPECT_EQ(c.rtlCalls, g_rtlCalls) << c.what;
  }
  const OxRandomCalls real = OxRealRandomCalls();
  EXPECT_TRUE(real.bcryptGenRandom || real.rtlGenRandom);
  uint32_t a = 0, b = 0;
  // Only success is required of the real generators. The two values are not compared, since equal
  // draws are unlikely but possible.
  ASSERT_TRUE(OxSystemRandom(real, &a));
  ASSERT_TRUE(OxSystemRandom(real, &b));
}

// "D:P" cuts off inheritance from the parent folder, "OICI" passes each entry on to files and
// folders below, and "FA" is full access. An elevated run is covered by the Administrators entry.
// An unelevated one gets nothing from that group and would lock itself out without an entry for
// its own SID.
TEST(PrivateSecurity, TheDescriptorGrantsSystemAdministratorsAndAnUnelevatedUserOnly) {
  struct Case {
    bool elevated;
    const wchar_t* sddl;
  };
  const Case cases[] = {
      {true, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"},
      {false, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-21-1-2-3-1000)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::wstring(c.sddl), OxPrivateSddl(c.elevated, L"S-1-5-21-1-2-3-1000")) << c.elevated;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Has Windows parse the expected text as well, so that a typing error shared by the table and
    // the function does not go unnoticed.
    EXPECT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1, &descriptor, nullptr));
    LocalFree(descriptor);
  }
}

// The entries of a file's DACL as SDDL, and whether it is protected.
bool ReadDacl(const std::wstring& path, std::wstring* sddl, bool* isProtected) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  // The returned DACL pointer points into the descriptor, so the descriptor is the only thing to
  // free.
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  *isProtected = (control & SE_DACL_PROTECTED) != 0;
  wchar_t* text = nullptr;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                           DACL_SECURITY_INFORMATION, &text, nullptr)) {
    *sddl = text;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return true;
}

// What the creating calls were given, as SDDL with its protection.
std::vector<std::wstring> g_given;
void Record(LPSECURITY_ATTRIBUTES security) {
  wchar_t* text = nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  // A call without a descriptor is recorded too. It then fails the checks on the text instead of
  // merely being absent from the list.
  if (!security || !security->lpSecurityDescriptor) {
    g_given.push_back(L"(none)");
    return;
  }
  GetSecurityDescriptorControl(security->lpSecurityDescriptor, &control, &revision);
  ConvertSecurityDescriptorToStringSecurityDescriptorW(security->lpSecurityDescriptor, SDDL_REVISION_1,
                                                       DACL_SECURITY_INFORMATION, &text, nullptr);
  // An entry reads like "protected D:P(A;...". The word in front comes from the control bits of
  // the descriptor itself, not from the converted text.
  g_given.push_back(std::wstring((control & SE_DACL_PROTECTED) ? L"protected " : L"") + (text ? text : L"?"));
  LocalFree(text);
}
// Records first and then makes the real call, so the directory exists and its descriptor can be
// read back later.
BOOL WINAPI RecordingCreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
  Record(security);
  return CreateDirectoryW(path, security);
}
HANDLE WINAPI RecordingCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD flags, HANDLE templateFile) {
  Record(security);
  return CreateFileW(path, access, share, security, disposition, flags, templateFile);
}

TEST(PrivateSecurity, TheWorkDirectoryAndTheCopyAreCreatedWithTheProtectedDescriptor) {
  oxtest::ScratchDir dir(L"oxprivate");
  const OxCreateCalls recording = {RecordingCreateDirectory, RecordingCreateFile};
  // The list is global and would still hold the entries of an earlier run of this test in the same
  // process.
  g_given.clear();
  std::wstring created;
  ASSERT_EQ(0u, OxCreateFreshDirectory(dir.Path(), L"OxKeyPackage_", nullptr, &created, recording));
  const std::wstring source = dir / L"source.bin";
  ASSERT_TRUE(oxtest::WriteFileBytes(source, "copy me"));
  std::wstring copy;
  ASSERT_EQ(0u,
            OxCopyToFreshName(source, dir.Path(), L"Uninstallation_", L".exe", nullptr, &copy, recording));
  std::string bytes;
  ASSERT_TRUE(oxtest::ReadFileBytes(copy, &bytes));
  EXPECT_EQ("copy me", bytes);
  // One entry for the directory and one for the copy. A further creation attempt through these
  // calls would show up as a third.
  ASSERT_EQ(2u, g_given.size());
  for (const std::wstring& given : g_given) {
    EXPECT_EQ(0u, given.find(L"protected D:")) << oxtest::Narrow(given);
    EXPECT_NE(std::wstring::npos, given.find(L";;;SY)")) << oxtest::Narrow(given);
    EXPECT_NE(std::wstring::npos, given.find(L";;;BA)")) << oxtest::Narrow(given);
    // SIDs of local and domain accounts start with S-1-5-21-. Such an entry must be there exactly
    // when the process is not elevated.
    const bool hasUserEntry = given.find(L";;;S-1-5-21-") != std::wstring::npos;
    EXPECT_EQ(!OxProcessIsElevated(), hasUserEntry) << oxtest::Narrow(given);
    // Everyone, the built-in Users group and Authenticated Users: the broad groups a descriptor
    // inherited from a shared folder might let in.
    for (const wchar_t* other : {L";;;WD)", L";;;BU)", L";;;AU)"})
      EXPECT_EQ(std::wstring::npos, given.find(other)) << oxtest::Narrow(given);
  }

  // Read back from the file system: Windows keeps the descriptor on NTFS;
  // Wine keeps only the permission bits of a new file or directory and
  // answers a descriptor made from them. Neither gives anyone else access.
  for (const std::wstring& path : {created, copy}) {
    std::wstring sddl;
    bool isProtected = false;
    ASSERT_TRUE(ReadDacl(path, &sddl, &isProtected)) << oxtest::Narrow(path);
    EXPECT_NE(std::wstring::npos, sddl.find(L";;;SY)")) << oxtest::Narrow(sddl);
    for (const wchar_t* other : {L";;;WD)", L";;;BU)", L";;;AU)"})
      EXPECT_EQ(std::wstring::npos, sddl.find(other)) << oxtest::Narrow(sddl);
  }
}

// The prefix lifts the MAX_PATH limit but also turns off the tidying of paths. The path must
// already be absolute, with backslashes and no "." or doubled separators.
std::wstring Extended(const std::wstring& path) { return L"\\\\?\\" + path; }

// A tree whose deepest file lies past MAX_PATH, made through "\\?\" names.
bool MakeDeepTree(const std::wstring& root, std::wstring* deepest) {
  std::wstring path = root;
  // Each level adds its own backslash in front. Left in place, this one would give a doubled
  // separator, which an extended name does not collapse.
  if (!path.empty() && path.back() == L'\\') path.pop_back();
  // Twelve levels of 41 characters each add 492, well past the 260 of MAX_PATH whatever the root's
  // length, while each single name stays within what a file system accepts.
  for (int level = 0; level < 12; ++level) {
    path += L"\\" + std::wstring(40, static_cast<wchar_t>(L'a' + level));
    if (!CreateDirectoryW(Extended(path).c_str(), nullptr)) return false;
  }
  *deepest = path + L"\\deep.txt";
  HANDLE file = CreateFileW(Extended(*deepest).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The file was opened without sharing, so it could not be deleted while this handle stayed open.
  CloseHandle(file);
  return deepest->size() > MAX_PATH;
}

TEST(WorkDirectory, ATreePastMaxPathIsRemovedWhole) {
  oxtest::ScratchDir dir(L"oxlong");
  const std::wstring root = dir / L"OxKeyPackage_0000DEEP\\";
  ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
  std::wstring deepest;
  ASSERT_TRUE(MakeDeepTree(root, &deepest));
  // Proves the deep file is really there; otherwise the removal could pass on a tree that was
  // never built.
  ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Extended(deepest).c_str()));
  EXPECT_TRUE(OxRemoveTreeAnyLength(root));
  // Looking at the root is enough, because a directory can only be removed once nothing is left
  // below it.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(root.c_str()));
}

// As Windows answers for what an elevated run made: the Administrators group
// owns it. Wine reports the Unix user as every file's owner.
bool OwnedAsOnWindows(const std::wstring&) { return true; }
// Says no for every directory, so a sweep that uses this check must leave even an ended run's
// directory in place.
bool OwnedByAStandardUser(const std::wstring&) { return false; }

TEST(WorkDirectory, OnlyDirectoriesOfEndedRunsAreRemoved) {
  oxtest::ScratchDir dir(L"oxstale");
  const std::wstring left = dir / L"OxKeyPackage_0000DEAD\\";
  const std::wstring live = dir / L"OxKeyPackage_0000BEEF\\";
  const std::wstring unowned = dir / L"OxKeyPackage_00000LD0\\";
  const std::wstring other = dir / L"Other_0000DEAD\\";
  for (const std::wstring& path : {left, live, unowned, other}) {
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    ASSERT_TRUE(oxtest::WriteFileBytes(path + L"payload.txt", "x"));
  }
  // A killed run: its owner file stays, but nobody holds it any more.
  HANDLE ended = OxClaimWorkDirectory(left);
  ASSERT_NE(INVALID_HANDLE_VALUE, ended);
  // Closing the handle gives up the hold but leaves the owner file behind, which is how the sweep
  // tells an ended run from a live one.
  CloseHandle(ended);
  std::wstring deepest;
  ASSERT_TRUE(MakeDeepTree(left, &deepest));
  // A live run holds its owner file open.
  HANDLE holder = OxClaimWorkDirectory(live);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  // This directory also gets an owner file that nobody holds. Only its prefix is left to keep it
  // from being removed.
  HANDLE otherOwner = OxClaimWorkDirectory(other);
  ASSERT_NE(INVALID_HANDLE_VALUE, otherOwner);
  CloseHandle(otherOwner);

  if (OxProcessIsElevated()) {
    // A directory a standard user made under the same name is not ours.
    EXPECT_EQ(0, OxRemoveStaleWorkDirectories(dir.Path(), L"OxKeyPackage_", OwnedByAStandardUser));
    EXPECT_TRUE(oxtest::FileExists(left + OX_WORK_OWNER_FILE));
  }
  // The return value counts the directories removed, here only the ended run's. The live run's
  // handle must stay open up to this point.
  EXPECT_EQ(1, OxRemoveStaleWorkDirectories(dir.Path(), L"OxKeyPackage_", OwnedAsOnWindows));
  EXPECT_FALSE(oxtest::FileExists(left)) << "a killed run's directory goes, long paths and all";
  EXPECT_TRUE(oxtest::FileExists(live + L"payload.txt")) << "a live run's directory stays";
  EXPECT_TRUE(oxtest::FileExists(unowned + L"payload.txt")) << "without an owner file it is not ours";
  EXPECT_TRUE(oxtest::FileExists(other + L"payload.txt")) << "another prefix is not looked at";
  CloseHandle(holder);
  // With the handle closed the same directory now counts as ended. The answer is 1 again because
  // the first one is already gone.
  EXPECT_EQ(1, OxRemoveStaleWorkDirectories(dir.Path(), L"OxKeyPackage_", OwnedAsOnWindows));
  EXPECT_FALSE(oxtest::FileExists(live)) << "once its run has ended";
}

}  // namespace

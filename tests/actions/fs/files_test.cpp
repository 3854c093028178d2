// Deleting and replacing single files, in use or not, under the real
// platform: what is left for the restart is checked in the restart list the
// platform keeps, and a simulated restart must leave exactly the new file.
#include <gtest/gtest.h>

#include <string>

#include "actions/fs/ox_fs.h"
#include "tests/actions/fs/helpers_test_support.h"

using helperstest::ContainsIgnoringCase;
using helperstest::LockedFile;
using helperstest::PendingRename;
using helperstest::PendingRenamesTouching;
using helperstest::RunningCopy;
using helperstest::SameTextIgnoringCase;

namespace {

// Gives "<missing>" for a file that cannot be read, not only for one that is absent; a locked file
// reads the same way. Returning text instead of failing lets one comparison cover both bytes and
// existence.
std::string Contents(const std::wstring& path) {
  std::string bytes;
  if (!oxtest::ReadFileBytes(path, &bytes)) return "<missing>";
  return bytes;
}

// The TEMP folder of the Windows directory, not the user's own from GetTempPathW. The closing
// backslash lets callers append a name or prefix directly.
std::wstring WindowsTemp() {
  wchar_t windows[MAX_PATH] = {};
  GetSystemWindowsDirectoryW(windows, MAX_PATH);
  return std::wstring(windows) + L"\\TEMP\\";
}

bool IsTemporaryName(const std::wstring& path) { return ContainsIgnoringCase(path, WindowsTemp() + L"_@"); }

// Forgets the restart work a test left behind and the "_@" files it named.
class RestartListGuard {
 public:
  // Declare it after the scratch folder and before whatever holds a file open. Destruction runs in
  // reverse, so the holder goes first, then this cleanup, then the folder.
  explicit RestartListGuard(const std::wstring& folder) : folder_(folder) {}
  ~RestartListGuard() {
    // Collects the temporary names before the folder's entries are forgotten, since those entries
    // are what links the folder to them.
    for (const PendingRename& pair : PendingRenamesTouching(folder_)) {
      if (IsTemporaryName(pair.to)) temporaries_.push_back(pair.to);
    }
    for (const std::wstring& name : temporaries_) {
      helperstest::ForgetPendingRenames(name);
      DeleteFileW(name.c_str());
    }
    helperstest::ForgetPendingRenames(folder_);
  }
  // For temporary names that the destructor cannot find through the folder: once a file has been
  // moved aside or a restart has been simulated, no entry naming the folder leads to them.
  void AlsoForget(const std::wstring& temporary) { temporaries_.push_back(temporary); }

 private:
  std::wstring folder_;
  std::vector<std::wstring> temporaries_;
};

// Cases that end without restart work. A missing file is a success, while a folder, the name "a.b"
// and an empty path are refused with OX_E_INVALID_ARG. The flag starts as true in each round and
// must come back false, on refusals too.
TEST(DeleteFileOrDefer, PlainCases) {
  oxtest::ScratchDir dir(L"oxdel");
  ASSERT_TRUE(oxtest::WriteFileBytes(dir / L"plain.txt", "a"));
  ASSERT_TRUE(oxtest::WriteFileBytes(dir / L"readonly.txt", "b"));
  SetFileAttributesW((dir / L"readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  CreateDirectoryW((dir / L"folder").c_str(), nullptr);
  struct Case {
    std::wstring path;
    uint32_t expected;
    bool existsAfter;
  };
  const Case cases[] = {
      {dir / L"plain.txt", OX_OK, false},   {dir / L"readonly.txt", OX_OK, false},
      {dir / L"missing.txt", OX_OK, false}, {dir / L"folder", OX_E_INVALID_ARG, true},
      {L"a.b", OX_E_INVALID_ARG, false},    {L"", OX_E_INVALID_ARG, false},
  };
  for (const Case& c : cases) {
    bool flag = true;
    EXPECT_EQ(OxDeleteFileOrDefer(c.path.c_str(), &flag), c.expected) << oxtest::Narrow(c.path);
    EXPECT_FALSE(flag) << oxtest::Narrow(c.path);
    EXPECT_EQ(oxtest::FileExists(c.path), c.existsAfter) << oxtest::Narrow(c.path);
  }
  // A null path is refused like an empty one, and the flag argument may be left out.
  EXPECT_EQ(OxDeleteFileOrDefer(nullptr), OX_E_INVALID_ARG);
  EXPECT_TRUE(helperstest::PendingRenamesTouching(dir.Path()).empty());
}

// Follows one locked file through the whole deferral: the call, the recorded entries, and the
// state after a simulated restart.
TEST(DeleteFileOrDefer, ALockedFileIsRemovedAtTheRestart) {
  oxtest::ScratchDir dir(L"oxdel");
  RestartListGuard guard(dir.Path());
  std::wstring path = dir / L"locked.bin";
  ASSERT_TRUE(oxtest::WriteFileBytes(path, "locked"));
  LockedFile lock(path);
  ASSERT_TRUE(lock.Held());

  bool flag = false;
  EXPECT_EQ(OxDeleteFileOrDefer(path.c_str(), &flag), OX_OK);
  EXPECT_TRUE(flag);
  EXPECT_TRUE(oxtest::FileExists(path)) << "nobody can touch it now";

  // At the restart the file moves to a "_@" name in the Windows TEMP
  // folder, and that name goes.
  std::vector<PendingRename> pending = PendingRenamesTouching(path);
  // Only one entry names the file itself, the move to the temporary name. The temporary name
  // appears in two, as the target of that move and as the source of its removal.
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_TRUE(SameTextIgnoringCase(pending[0].from, path));
  EXPECT_TRUE(IsTemporaryName(pending[0].to)) << oxtest::Narrow(pending[0].to);
  std::vector<PendingRename> removal = PendingRenamesTouching(pending[0].to);
  ASSERT_EQ(removal.size(), 2u);
  // The removal must come second. Recorded before the move, it would find nothing to delete, and
  // the moved file would stay in TEMP.
  EXPECT_TRUE(SameTextIgnoringCase(removal[1].from, pending[0].to));
  EXPECT_EQ(removal[1].to, L"");
  EXPECT_FALSE(oxtest::FileExists(pending[0].to)) << "the temporary name is free for the move";
  guard.AlsoForget(pending[0].to);

  // The simulated restart works on the real files, so the lock has to be gone before it, as it
  // would be after a real one.
  lock.Release();
  ASSERT_TRUE(helperstest::SimulateRestart());
  EXPECT_FALSE(oxtest::FileExists(path));
  EXPECT_FALSE(oxtest::FileExists(pending[0].to));
  EXPECT_TRUE(PendingRenamesTouching(path).empty());
}

// Differs from the locked file: the name is free at once, and only the removal of the moved file
// waits. The flag is still true, because the bytes stay on the disk until then.
TEST(DeleteFileOrDefer, ARunningProgramIsMovedAsideAtOnce) {
  oxtest::ScratchDir dir(L"oxdel");
  RestartListGuard guard(dir.Path());
  std::wstring path = dir / L"running.exe";
  RunningCopy running(path);
  ASSERT_TRUE(running.Running());

  bool flag = false;
  EXPECT_EQ(OxDeleteFileOrDefer(path.c_str(), &flag), OX_OK);
  EXPECT_TRUE(flag);
  EXPECT_FALSE(oxtest::FileExists(path)) << "a running program can be renamed";
  EXPECT_TRUE(running.Running()) << "deleting a file ends nothing";

  // It now lives under a "_@" name that goes at the restart.
  std::vector<PendingRename> all = helperstest::PendingRenames();
  std::wstring temporary;
  // The original path is in no entry now, so the whole list is searched for a "_@" name that is to
  // be deleted. Requiring the file to exist passes over entries whose file is already gone.
  for (const PendingRename& pair : all) {
    if (IsTemporaryName(pair.from) && pair.to.empty() && oxtest::FileExists(pair.from)) temporary = pair.from;
  }
  ASSERT_FALSE(temporary.empty()) << "a removal of the moved file is recorded";
  guard.AlsoForget(temporary);
}

// First the calls that must fail without leaving a copy, then two that succeed. Wrong arguments
// give OX_E_INVALID_ARG; a missing source file or destination folder gives the Win32 error.
TEST(CopyFileReplace, ArgumentsAndPlainCopies) {
  oxtest::ScratchDir dir(L"oxcopy");
  ASSERT_TRUE(oxtest::WriteFileBytes(dir / L"new.txt", "new"));
  ASSERT_TRUE(oxtest::WriteFileBytes(dir / L"old.txt", "old"));
  SetFileAttributesW((dir / L"old.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  CreateDirectoryW((dir / L"folder").c_str(), nullptr);
  struct Case {
    std::wstring destination;
    std::wstring source;
    uint32_t expected;
  };
  const Case cases[] = {
      {dir / L"copy.txt", L"", OX_E_INVALID_ARG},
      {L"", dir / L"new.txt", OX_E_INVALID_ARG},
      {dir / L"copy.txt", dir / L"missing.txt", ERROR_FILE_NOT_FOUND},
      {dir / L"copy.txt", dir / L"folder", OX_E_INVALID_ARG},
      {dir / L"folder", dir / L"new.txt", OX_E_INVALID_ARG},
      {dir / L"missing\\copy.txt", dir / L"new.txt", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OxCopyFileReplace(c.destination.c_str(), c.source.c_str(), 0), c.expected)
        << oxtest::Narrow(c.destination) << " <- " << oxtest::Narrow(c.source);
  }
  // None of the failed calls may leave a partial or empty destination behind.
  EXPECT_FALSE(oxtest::FileExists(dir / L"copy.txt"));

  // A new destination: copied, the flag untouched.
  bool flag = true;
  // With nothing to replace the flag is not written, so the true from above survives. The
  // read-only replacement further down does write it, as false. A caller therefore has to
  // initialize the flag before the call.
  EXPECT_EQ(OxCopyFileReplace((dir / L"copy.txt").c_str(), (dir / L"new.txt").c_str(), 0, &flag), OX_OK);
  EXPECT_EQ(Contents(dir / L"copy.txt"), "new");
  EXPECT_TRUE(flag);
  // A read-only destination is replaced.
  EXPECT_EQ(OxCopyFileReplace((dir / L"old.txt").c_str(), (dir / L"new.txt").c_str(), 1, &flag), OX_OK);
  EXPECT_EQ(Contents(dir / L"old.txt"), "new");
  EXPECT_FALSE(flag);
}

// The new bytes are stored beside the destination at once, so the source is not needed at the
// restart. Until then the old file keeps its name.
TEST(CopyFileReplace, ALockedDestinationIsReplacedAtTheRestart) {
  oxtest::ScratchDir dir(L"oxcopy");
  RestartListGuard guard(dir.Path());
  std::wstring destination = dir / L"locked.dll";
  std::wstring discard = destination + L"_Discard_1";
  ASSERT_TRUE(oxtest::WriteFileBytes(destination, "old bytes"));
  ASSERT_TRUE(oxtest::WriteFileBytes(dir / L"new.dll", "new bytes"));
  LockedFile lock(destination);
  ASSERT_TRUE(lock.Held());

  bool flag = false;
  EXPECT_EQ(OxCopyFileReplace(destination.c_str(), (dir / L"new.dll").c_str(), 0, &flag), OX_OK);
  EXPECT_TRUE(flag);
  EXPECT_EQ(Contents(destination), "<missing>") << "still locked";
  EXPECT_EQ(Contents(discard), "new bytes") << "the new file waits under the discard name";

  // The last recorded operation puts the new file in place.
  std::vector<PendingRename> pending = PendingRenamesTouching(dir.Path());
  ASSERT_GE(pending.size(), 2u);
  // Has to be last: the move needs the destination name free, so the removal of the old file must
  // come earlier in the list. The loop below looks for that removal without fixing its position or
  // the exact number of entries.
  EXPECT_TRUE(SameTextIgnoringCase(pending.back().from, discard));
  EXPECT_TRUE(SameTextIgnoringCase(pending.back().to, destination));
  bool destinationRemoved = false;
  for (const PendingRename& pair : pending)
    destinationRemoved =
        destinationRemoved || (SameTextIgnoringCase(pair.from, destination) && pair.to.empty());
  EXPECT_TRUE(destinationRemoved);

  lock.Release();
  ASSERT_TRUE(helperstest::SimulateRestart());
  EXPECT_EQ(Contents(destination), "new bytes");
  EXPECT_FALSE(oxtest::FileExists(discard));
  EXPECT_TRUE(PendingRenamesTouching(dir.Path()).empty());
}

// Replacing ends a program that runs from the destination, where deleting one leaves it running.
// As the file is then free, the copy happens at once, with no discard name left over.
TEST(CopyFileReplace, ARunningDestinationProgramIsEndedAndReplaced) {
  oxtest::ScratchDir dir(L"oxcopy");
  RestartListGuard guard(dir.Path());
  std::wstring destination = dir / L"product.exe";
  RunningCopy running(destination);
  ASSERT_TRUE(running.Running());
  ASSERT_TRUE(oxtest::WriteFileBytes(dir / L"product_new.exe", "new program"));

  bool flag = false;
  EXPECT_EQ(OxCopyFileReplace(destination.c_str(), (dir / L"product_new.exe").c_str(), 0, &flag), OX_OK);
  EXPECT_TRUE(running.Ended(5000));
  EXPECT_EQ(Contents(destination), "new program");
  EXPECT_FALSE(flag) << "replaced at once, nothing left for the restart";
  EXPECT_FALSE(oxtest::FileExists(destination + L"_Discard_1"));
}

// Platform calls that make the "_@" file impossible, as on a drive where
// nothing may be created in the Windows TEMP folder or the root.
UINT WINAPI NoTemporaryFile(LPCWSTR, LPCWSTR, UINT, LPWSTR) {
  // Follows the convention of GetTempFileNameW: 0 means failure, and the reason is in the last
  // error.
  SetLastError(ERROR_ACCESS_DENIED);
  return 0;
}

// Replaces one platform call for as long as the object lives. Both ends start from the defaults,
// so another replacement made earlier is lost and the two cannot be combined.
class NoTemporaryFiles {
 public:
  NoTemporaryFiles() {
    OxFsPlatform platform = OxFsDefaultPlatform();
    platform.getTempFileName = NoTemporaryFile;
    OxFsSetPlatform(platform);
  }
  ~NoTemporaryFiles() { OxFsSetPlatform(OxFsDefaultPlatform()); }
};

// A DLL this process has loaded: it cannot be deleted but can be renamed.
class LoadedLibrary {
 public:
  // Loads a copy, so the helper library in the build folder is not the one renamed or replaced. A
  // failed copy or load shows up as Loaded() returning false.
  explicit LoadedLibrary(const std::wstring& path) {
    CopyFileW((oxtest::BinaryDir() + L"helper_com_dll.dll").c_str(), path.c_str(), FALSE);
    module_ = LoadLibraryW(path.c_str());
  }
  // Unloading releases the file. Objects are destroyed in reverse order, so a library declared
  // after the scratch folder is unloaded before that folder is cleaned up.
  ~LoadedLibrary() {
    if (module_) FreeLibrary(module_);
  }
  bool Loaded() const { return module_ != nullptr; }

 private:
  HMODULE module_ = nullptr;
};

// The fallback when no "_@" file can be made: the old file is renamed beside itself, the new one
// takes its place, and only the renamed file's removal is recorded. With _Discard_1 taken, the old
// file goes to _Discard_2 and the existing file keeps its bytes.
TEST(CopyFileReplace, WithoutATemporaryFileTheDestinationIsRenamedToTheNextFreeDiscardName) {
  struct Case {
    bool firstNameTaken;
    const wchar_t* expectedDiscard;
  };
  const Case cases[] = {{false, L"_Discard_1"}, {true, L"_Discard_2"}};
  for (const Case& c : cases) {
    oxtest::ScratchDir dir(L"oxdiscard");
    RestartListGuard guard(dir.Path());
    std::wstring destination = dir / L"inuse.dll";
    std::string oldBytes;
    {
      // The inner block unloads the library and restores the platform before the guard and the
      // scratch folder clean up.
      LoadedLibrary library(destination);
      ASSERT_TRUE(library.Loaded());
      ASSERT_TRUE(oxtest::ReadFileBytes(destination, &oldBytes));
      // Checks the starting point: if the file could simply be deleted, the rename to a discard
      // name would not be needed and the case would prove nothing.
      ASSERT_FALSE(DeleteFileW(destination.c_str())) << "a loaded library cannot be deleted";
      if (c.firstNameTaken) {
        ASSERT_TRUE(oxtest::WriteFileBytes(destination + L"_Discard_1", "taken"));
      }
      ASSERT_TRUE(oxtest::WriteFileBytes(dir / L"new.dll", "new library"));

      NoTemporaryFiles noTemporaryFiles;
      bool flag = true;
      EXPECT_EQ(OxCopyFileReplace(destination.c_str(), (dir / L"new.dll").c_str(), 0, &flag), OX_OK);
      // False although an entry is recorded, because the new file is already in place and usable.
      // The flag tells about the destination, not about leftovers.
      EXPECT_FALSE(flag) << "nothing waits for the restart but the old file's removal";
      EXPECT_EQ(Contents(destination), "new library");
      std::wstring discard = destination + c.expectedDiscard;
      EXPECT_EQ(Contents(discard), oldBytes);
      std::vector<PendingRename> pending = PendingRenamesTouching(discard);
      ASSERT_EQ(pending.size(), 1u);
      EXPECT_EQ(pending[0].to, L"");
      if (c.firstNameTaken) {
        EXPECT_EQ(Contents(destination + L"_Discard_1"), "taken");
      }
    }
  }
}

// The rename has to be undone when the copy fails, or the product would be left without its file.
// Old bytes under the old name, no discard file and no restart entry together show a full undo.
TEST(CopyFileReplace, ACopyThatFailsAfterTheDiscardRenamePutsTheOldFileBack) {
  oxtest::ScratchDir dir(L"oxdiscard");
  RestartListGuard guard(dir.Path());
  std::wstring destination = dir / L"inuse.dll";
  std::string oldBytes;
  {
    LoadedLibrary library(destination);
    ASSERT_TRUE(library.Loaded());
    ASSERT_TRUE(oxtest::ReadFileBytes(destination, &oldBytes));
    const std::wstring source = dir / L"new.dll";
    ASSERT_TRUE(oxtest::WriteFileBytes(source, "new library"));
    // Held with no sharing: the copy itself fails, after the rename.
    HANDLE held = CreateFileW(source.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    NoTemporaryFiles noTemporaryFiles;
    bool flag = true;
    // Only failure is required here; the exact error code is left open.
    EXPECT_NE(OxCopyFileReplace(destination.c_str(), source.c_str(), 0, &flag), OX_OK);
    CloseHandle(held);
    EXPECT_EQ(Contents(destination), oldBytes) << "the installed file is still there";
    EXPECT_FALSE(oxtest::FileExists(destination + L"_Discard_1"));
    EXPECT_TRUE(PendingRenamesTouching(destination + L"_Discard_1").empty())
        << "no restart delete of a discard that is not one";
  }
}

// The requests made to the replacement below, in call order, each written as folder, "|" and
// prefix. The bar cannot occur in a Windows path, so the two parts stay apart.
std::vector<std::wstring> gTemporaryFolders;

// Records the request and then fails, so the test sees the chosen folder without a temporary file
// being made or the file being moved.
UINT WINAPI RecordTemporaryFolder(LPCWSTR folder, LPCWSTR prefix, UINT, LPWSTR) {
  gTemporaryFolders.push_back(std::wstring(folder) + L"|" + prefix);
  SetLastError(ERROR_ACCESS_DENIED);
  return 0;
}

// A move at the restart cannot cross drives, so the temporary name has to be on the file's own
// drive: Windows TEMP for the Windows drive, the root for another one.
TEST(DeleteFileOrDefer, TheTemporaryFileGoesToTheWindowsTempOrTheDrivesRoot) {
  oxtest::ScratchDir dir(L"oxtempdir");
  LoadedLibrary onWindowsDrive(dir / L"inuse.dll");
  ASSERT_TRUE(onWindowsDrive.Loaded());
  // The test program itself runs from the build folder on another drive.
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  wchar_t windows[MAX_PATH] = {};
  GetSystemWindowsDirectoryW(windows, MAX_PATH);
  // Without two different drives both deletes would choose the same folder, and the second half
  // would not be tested.
  ASSERT_NE(towupper(self[0]), towupper(windows[0])) << "the build folder is on the Windows drive";

  gTemporaryFolders.clear();
  OxFsPlatform platform = OxFsDefaultPlatform();
  platform.getTempFileName = RecordTemporaryFolder;
  OxFsSetPlatform(platform);
  bool flag = true;
  uint32_t onWindows = OxDeleteFileOrDefer((dir / L"inuse.dll").c_str(), &flag);
  // This names the running test program itself. The replacement must be in place first: with the
  // real call the program would be moved aside. It also shows that a null flag is accepted.
  uint32_t onOther = OxDeleteFileOrDefer(self, nullptr);
  OxFsSetPlatform(OxFsDefaultPlatform());

  EXPECT_EQ(onWindows, static_cast<uint32_t>(ERROR_ACCESS_DENIED)) << "no temporary file, no move";
  EXPECT_EQ(onOther, static_cast<uint32_t>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(flag);
  // One request for each delete: after the failure no second folder is tried.
  ASSERT_EQ(gTemporaryFolders.size(), 2u);
  EXPECT_TRUE(SameTextIgnoringCase(gTemporaryFolders[0], std::wstring(windows) + L"\\TEMP\\|_@"))
      << oxtest::Narrow(gTemporaryFolders[0]);
  // Builds a one-character string from the drive letter, so a program on D: gives "D:\|_@". The
  // letter keeps the case of the path that was passed in.
  EXPECT_EQ(gTemporaryFolders[1], std::wstring(1, self[0]) + L":\\|_@");
  EXPECT_TRUE(oxtest::FileExists(dir / L"inuse.dll"));
}

// The discard name must fit as a whole. Cut short, it would name some other file, so the call
// fails before it renames anything, and the old bytes and the empty restart list confirm that.
TEST(CopyFileReplace, ADiscardNameThatWouldBeCutFailsInsteadOfNamingAnotherFile) {
  oxtest::ScratchDir dir(L"oxlong");
  RestartListGuard guard(dir.Path());
  // 255 units: the file itself fits, "<it>_Discard_1" would not.
  std::wstring destination = dir.Path();
  // Pads the name to exactly 255 units. With a folder path of 40 units, 255 - 40 - 4 gives 211
  // letters, and ".dll" fills the last 4. The 10 units of "_Discard_1" would make 265, above the
  // 259 that MAX_PATH allows besides the terminator.
  destination += std::wstring(255 - destination.size() - 4, L'd') + L".dll";
  ASSERT_EQ(destination.size(), 255u);
  LoadedLibrary library(destination);
  ASSERT_TRUE(library.Loaded());
  std::string oldBytes;
  ASSERT_TRUE(oxtest::ReadFileBytes(destination, &oldBytes));
  ASSERT_TRUE(oxtest::WriteFileBytes(dir / L"new.dll", "new library"));

  // Without this the call could use a temporary file and would not need a discard name at all.
  NoTemporaryFiles noTemporaryFiles;
  EXPECT_EQ(OxCopyFileReplace(destination.c_str(), (dir / L"new.dll").c_str(), 0),
            ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(Contents(destination), oldBytes);
  EXPECT_TRUE(PendingRenamesTouching(dir.Path()).empty());
}

}  // namespace

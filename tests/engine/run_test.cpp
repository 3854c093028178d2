// Whole runs of a packed installer: preparation, silent install and
// uninstall with the exit codes, the uninstall copy and the self-removal.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/result_codes.h"
#include "engine/ox_data.h"
#include "engine/ox_setup_exec.h"
#include "script/ox_setup_info.h"
#include "tests/common/ox_test_env.h"
#include "tests/engine/fresh_code.h"
#include "tests/engine/installer_builder.h"

namespace {

using installer::Attr;

using enginetest::FreshCode;

// The path ends with a backslash, so callers append names directly. Windows takes it from the
// environment of this process, which is why a PrivateTemp redirects this function along with the
// runs that are started.
std::wstring TempDirectory() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return temp;
}

// Returns bare names, which lets a test compare the set from before a run with the set from after
// it. An empty set also stands for a folder that cannot be listed.
std::set<std::wstring> TempEntries(const wchar_t* pattern) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((TempDirectory() + pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.insert(data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

// How many restart-time operations name path. The value is a list of pairs
// (source, then target or an empty text for a delete), so an empty text is no
// end mark; other tests add to it while this one reads, hence the retries.
int ScheduledCount(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return 0;
  }
  std::vector<wchar_t> data;
  DWORD bytes = 0;
  // The size and the data are read by two calls, and the second one fails if the value grew in
  // between. Each try therefore asks for the size again, and if no try succeeds, bytes is 0 and
  // the count comes out as 0.
  for (int attempt = 0; attempt < 20; ++attempt) {
    bytes = 0;
    if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS) {
      bytes = 0;
      break;
    }
    // The two extra zero units end the last text even if the stored data lacks its own end or has
    // an odd number of bytes, so wcslen cannot run out of the vector.
    data.assign(bytes / sizeof(wchar_t) + 2, L'\0');
    if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(data.data()), &bytes) == ERROR_SUCCESS) {
      break;
    }
    bytes = 0;
  }
  RegCloseKey(key);
  const std::wstring wanted = Lower(path);
  int count = 0;
  const size_t units = bytes / sizeof(wchar_t);
  for (size_t at = 0; at < units; at += wcslen(&data[at]) + 1) {
    if (data[at] && Lower(&data[at]).find(wanted) != std::wstring::npos) ++count;
  }
  return count;
}

bool ScheduledForRestart(const std::wstring& path) { return ScheduledCount(path) > 0; }

// Restart operations whose path is exactly this one ("\??\" form).
int ScheduledExactly(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return 0;
  }
  DWORD bytes = 0;
  std::vector<wchar_t> data;
  if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &bytes) ==
      ERROR_SUCCESS) {
    // Reads only once, without the retries of ScheduledCount. If the value changes between the two
    // calls, the result is 0.
    data.assign(bytes / sizeof(wchar_t) + 2, L'\0');
    if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(data.data()), &bytes) != ERROR_SUCCESS)
      bytes = 0;
  } else {
    bytes = 0;
  }
  RegCloseKey(key);
  const std::wstring wanted = Lower(L"\\??\\" + path);
  int count = 0;
  for (size_t at = 0; at < bytes / sizeof(wchar_t); at += wcslen(&data[at]) + 1) {
    if (data[at] && Lower(&data[at]) == wanted) ++count;
  }
  return count;
}

// Waits (up to a minute, to survive a slow machine) for a file to go.
bool Disappears(const std::wstring& path) {
  for (int round = 0; round < 600; ++round) {
    if (!oxtest::FileExists(path)) return true;
    Sleep(100);
  }
  return false;
}

// Sets a variable of this process for the length of a scope, and programs started meanwhile
// inherit it. The destructor removes the variable and does not bring back an earlier value. Only
// the pointer to the name is kept, so the name has to outlive the object; the tests pass literals.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~EnvironmentVariable() { SetEnvironmentVariableW(name_, nullptr); }

 private:
  const wchar_t* name_;
};

// A temporary folder of this test's own for the runs it starts (they inherit
// the environment): other tests make and remove work directories and copies
// in the shared one at the same time, so only a private folder tells which
// entries a run left.
class PrivateTemp {
 public:
  explicit PrivateTemp(const std::wstring& folder) {
    CreateDirectoryW(folder.c_str(), nullptr);
    // Windows looks at TMP before TEMP when it chooses the temporary folder, so both are
    // redirected and a program that reads either one gets the same answer.
    for (int i = 0; i < 2; ++i) {
      wchar_t value[MAX_PATH] = {};
      const DWORD length = GetEnvironmentVariableW(kNames[i], value, MAX_PATH);
      // Remembers whether there was a value to restore. The destructor passes null for a variable
      // that had none, which removes it, instead of leaving it pointing at the scratch folder.
      had_[i] = length > 0 && length < MAX_PATH;
      saved_[i] = value;
      SetEnvironmentVariableW(kNames[i], folder.c_str());
    }
  }
  ~PrivateTemp() {
    for (int i = 0; i < 2; ++i) SetEnvironmentVariableW(kNames[i], had_[i] ? saved_[i].c_str() : nullptr);
  }

 private:
  static constexpr const wchar_t* kNames[2] = {L"TMP", L"TEMP"};
  bool had_[2] = {};
  std::wstring saved_[2];
};

// A product in a scratch folder: its installer, a payload file, a file no
// step copies, and where the install puts it.
class Product {
 public:
  // Builds the installer at once. A constructor cannot return a failure, so the result is left in
  // built, and a test has to check that before it runs anything. Only the install and uninstall
  // lists can be set; the two finish lists stay empty.
  explicit Product(const std::string& install, const std::string& uninstall = "",
                   const std::string& version = "1.0.0.0")
      : scratch(L"oxrun"), code(FreshCode()) {
    // The folder has to exist before a test writes a file into it, which some do before the first
    // run.
    CreateDirectoryW((scratch / L"target").c_str(), nullptr);
    const std::string script =
        installer::Script(oxtest::Narrow(code), version, Expand(install), Expand(uninstall));
    built = installer::Build(installer::HostPath(), Setup(),
                             {{"PackageFiles\\SetupScript.xml", script},
                              {"PackageFiles\\Payload\\readme.txt", "payload bytes"},
                              {"PackageFiles\\Payload\\unused.txt", "no step copies this"}});
  }
  std::wstring Setup() const { return scratch / L"setup.exe"; }
  std::wstring Target(const wchar_t* name) const {
    return scratch / (std::wstring(L"target\\") + name).c_str();
  }
  // The quotes keep a path with blanks together as the program name. The arguments follow as they
  // are, and the result is compared with exit codes by the tests.
  DWORD Run(const std::wstring& program, const wchar_t* arguments) const {
    return oxtest::RunAndWait(L"\"" + program + L"\" " + arguments);
  }

  oxtest::ScratchDir scratch;
  // The single-instance guard goes by this code: a test that takes the guard under the same code
  // blocks the runs of this product.
  std::wstring code;
  bool built = false;

 private:
  // "@target@" stands for the target folder in the lists.
  std::string Expand(std::string text) const {
    const std::string target = Attr(scratch / L"target");
    // 8 is the length of "@target@". Each search starts again from the beginning, so the loop ends
    // only as long as the target path does not contain the mark itself.
    for (size_t at; (at = text.find("@target@")) != std::string::npos;) text.replace(at, 8, target);
    return text;
  }
};

// Two kinds of placeholder meet here: Product::Expand replaces @target@ while the installer is
// built, whereas $(srcroot) stays in the script for the engine.
const char kCopyReadme[] =
    "<File Src=\"$(srcroot)PackageFiles\\Payload\\readme.txt\" Dest=\"@target@\\readme.txt\"/>";

TEST(Prepare, ExtractsIntoAFreshWorkDirectoryAndReadsTheProduct) {
  // The version is written with commas and blanks, and the test expects it to be read as the four
  // numbers 6, 3, 0 and 8.
  Product product(kCopyReadme, "", "6, 3, 0, 8");
  ASSERT_TRUE(product.built);
  // Mapped as a data file, the installer gives access to its resources without any of its code
  // running. The engine under test is the one linked into this process.
  HMODULE module = LoadLibraryExW(product.Setup().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(module != nullptr);
  std::wstring workDirectory;
  {
    // The inner block ends the engine before FreeLibrary unmaps the module that it was given as
    // the source of its package.
    OxSetupExecOptions options;
    options.packageModule = module;
    COxSetupExec exec(options);
    exec.SetRunContext(OX_MODE_INSTALL, 1, 0, 1);
    ASSERT_EQ(OX_OK, exec.Prepare()) << std::hex << exec.LastResult();
    // Kept as a copy because the path is still needed after Cleanup, to check that the folder is
    // gone.
    workDirectory = exec.WorkDirectory();
    EXPECT_EQ(0u, Lower(workDirectory).find(Lower(TempDirectory()))) << oxtest::Narrow(workDirectory);
    // 13 is the length of "OxKeyPackage_". The name must follow directly on the temporary folder,
    // so the work directory is not nested any deeper.
    EXPECT_EQ(L"OxKeyPackage_", workDirectory.substr(TempDirectory().size(), 13));
    EXPECT_EQ(workDirectory, exec.SetupInfo().workDir.Wide());
    EXPECT_TRUE(oxtest::FileExists(workDirectory + L"PackageFiles\\SetupScript.xml"));
    // The one File step writes readme.txt straight from the package; what no
    // File step consumes is there as a file, as before.
    EXPECT_FALSE(oxtest::FileExists(workDirectory + L"PackageFiles\\Payload\\readme.txt"));
    EXPECT_TRUE(oxtest::FileExists(workDirectory + L"PackageFiles\\Payload\\unused.txt"));
    EXPECT_EQ(product.code, exec.SetupInfo().productCode.Wide());
    EXPECT_EQ(std::wstring(L"Run Test"), exec.SetupInfo().productName.Wide());
    EXPECT_EQ(std::wstring(L"Test Publisher"), exec.SetupInfo().publisher.Wide());
    EXPECT_EQ(std::wstring(L"C:\\RunTest"), exec.SetupInfo().installDir.Wide());
    const uint32_t expected[4] = {6, 3, 0, 8};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(expected[i], exec.SetupInfo().version[i]);
    exec.Cleanup();
    EXPECT_FALSE(oxtest::FileExists(workDirectory)) << "the clean-up removes the work directory";
    exec.Cleanup();  // a second clean-up finds nothing to do
  }
  FreeLibrary(module);
}

TEST(Prepare, FailuresAreReported) {
  struct Case {
    const char* what;
    const char* version;
    bool withPackage;
  };
  const Case cases[] = {
      {"no package resource", "1.0.0.0", false},
      {"a version that does not parse", "1.2.3", true},
  };
  for (const Case& c : cases) {
    Product product(kCopyReadme, "", c.version);
    ASSERT_TRUE(product.built) << c.what;
    // The bare host has no package added to it, so loading it instead of the built setup gives the
    // case without a package. The other case uses the setup, whose version has three parts where
    // four are expected.
    const std::wstring file = c.withPackage ? product.Setup() : installer::HostPath();
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(module != nullptr) << c.what;
    {
      OxSetupExecOptions options;
      options.packageModule = module;
      COxSetupExec exec(options);
      exec.SetRunContext(OX_MODE_INSTALL, 1, 0, 1);
      EXPECT_NE(OX_OK, exec.Prepare()) << c.what;
      EXPECT_NE(0u, exec.LastResult()) << c.what;
      // Preparation may fail before it has chosen a work directory. The check after Cleanup
      // therefore accepts an empty path, and otherwise requires the folder to be gone.
      const std::wstring workDirectory = exec.WorkDirectory();
      exec.Cleanup();
      EXPECT_FALSE(!workDirectory.empty() && oxtest::FileExists(workDirectory)) << c.what;
      // The exit status has to be a failure although no list was started: the failed preparation
      // alone decides it.
      EXPECT_EQ(OX_EXIT_FAILURE, exec.ExitStatus()) << c.what;
    }
    FreeLibrary(module);
  }
}

TEST(Prepare, ScriptsThatMustNotRunAreRefusedWithTheReason) {
  // 20,000 open elements are far beyond the 256 named in the expected message, so the refusal has
  // to come from the depth limit and not from the end of the text.
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "<a>";
  for (int i = 0; i < 20000; ++i) deep += "</a>";
  struct Case {
    const char* what;
    std::string code;
    std::string install;
    const wchar_t* problem;
  };
  // In the last case 0xC3 opens a two-byte UTF-8 sequence, but "(" cannot continue one. The other
  // cases are well-formed UTF-8, so each meets just the check it is meant for.
  const Case cases[] = {
      // Without a code the single-instance guard has no name: two runs of
      // the product would both go ahead.
      {"an empty product code", "", "", L"ProductCode is empty"},
      {"elements 20,000 deep", oxtest::Narrow(FreshCode()), deep, L"nested more than 256 deep"},
      {"bytes that are not UTF-8", oxtest::Narrow(FreshCode()), "<File Src=\"a\xC3(\" Dest=\"b\"/>",
       L"is not UTF-8"},
  };
  for (const Case& c : cases) {
    oxtest::ScratchDir scratch(L"oxrefused");
    const std::wstring setup = scratch / L"setup.exe";
    ASSERT_TRUE(installer::Build(
        installer::HostPath(), setup,
        {{"PackageFiles\\SetupScript.xml", installer::Script(c.code, "1.0.0.0", c.install, "")}}))
        << c.what;
    HMODULE module = LoadLibraryExW(setup.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(module != nullptr) << c.what;
    {
      OxSetupExecOptions options;
      options.packageModule = module;
      COxSetupExec exec(options);
      exec.SetRunContext(OX_MODE_INSTALL, 1, 0, 1);
      EXPECT_NE(OX_OK, exec.Prepare()) << c.what;
      // Searches for a part of the message, so the wording around it can change without breaking
      // the test. The full text is printed when the part is not found.
      EXPECT_NE(std::wstring::npos, std::wstring(exec.PreparationProblem()).find(c.problem))
          << c.what << ": " << oxtest::Narrow(exec.PreparationProblem());
      const std::wstring workDirectory = exec.WorkDirectory();
      exec.Cleanup();
      EXPECT_FALSE(!workDirectory.empty() && oxtest::FileExists(workDirectory)) << c.what;
      EXPECT_EQ(OX_EXIT_FAILURE, exec.ExitStatus()) << c.what;
    }
    FreeLibrary(module);
  }
}

TEST(Prepare, AContainerWhoseListsShareBlocksIsRefusedAtOnce) {
  // A few hundred bytes whose directories name the level below twice: the
  // listing would double per level (8,192 files from 538 bytes once).
  auto u32 = [](uint32_t value) {
    // Pushes the lowest byte first, so the numbers are little-endian whatever machine builds the
    // container.
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    return bytes;
  };
  // One directory entry: offset, size, flags, the name, and the length of the name behind it. With
  // a name of one letter that is 4 + 4 + 1 + 1 + 4 = 14 bytes.
  auto record = [&](uint32_t offset, uint32_t size, char flags, const std::string& name) {
    return u32(offset) + u32(size) + std::string(1, flags) + name + u32(static_cast<uint32_t>(name.size()));
  };
  // One byte of data, then the innermost list with a single entry for the file "f" that points
  // back at this byte. It comes to 23 bytes, and each later level adds 36.
  std::string container = "x" + record(0, 1, 0, "f") + u32(0) + u32(1);
  for (int level = 0; level < 13; ++level) {
    // Taken before the level is added, so "a" and "b" both cover everything written so far. Each
    // level thus doubles the paths that lead to "f", and 13 levels give 2 to the 13th, or 8,192,
    // files from a container of about 500 bytes.
    const uint32_t size = static_cast<uint32_t>(container.size());
    container += record(0, size, static_cast<char>(0x80), "a") +
                 record(0, size, static_cast<char>(0x80), "b") + u32(0) + u32(2);
  }
  // The closing text is 21 characters long, and the number behind it says so. Keep the two in
  // step, or the container could be refused for its end instead of its shared blocks.
  container += std::string("This is a file list .") + u32(21);
  oxtest::ScratchDir scratch(L"oxshared");
  const std::wstring setup = scratch / L"setup.exe";
  ASSERT_TRUE(installer::BuildWithContainer(installer::HostPath(), setup, container));
  HMODULE module = LoadLibraryExW(setup.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(module != nullptr);
  {
    OxSetupExecOptions options;
    options.packageModule = module;
    COxSetupExec exec(options);
    exec.SetRunContext(OX_MODE_INSTALL, 1, 0, 1);
    const DWORD start = GetTickCount();
    EXPECT_NE(OX_OK, exec.Prepare());
    EXPECT_EQ(OX_E_INVALID_DATA, exec.LastResult());
    // The subtraction is unsigned, so it gives the right time even if the tick counter wraps
    // between the two calls.
    EXPECT_LT(GetTickCount() - start, 5000u) << "refused, not listed";
    const std::wstring workDirectory = exec.WorkDirectory();
    // The refusal comes after the work directory was made, so there is a real folder to look into.
    // An empty path would make the search below look in the wrong place.
    ASSERT_FALSE(workDirectory.empty());
    WIN32_FIND_DATAW data;
    // "a" is an entry of the outermost level, so it would be among the first things to appear if
    // extraction had begun.
    HANDLE find = FindFirstFileW((workDirectory + L"a").c_str(), &data);
    EXPECT_EQ(INVALID_HANDLE_VALUE, find) << "nothing was extracted";
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    exec.Cleanup();
    EXPECT_FALSE(oxtest::FileExists(workDirectory));
  }
  FreeLibrary(module);
}

TEST(SilentRun, TheEnginesOwnCleanUpAsksForNoRestart) {
  Product product(kCopyReadme);
  ASSERT_TRUE(product.built);
  HMODULE module = LoadLibraryExW(product.Setup().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(module != nullptr);
  std::wstring held;
  {
    OxSetupExecOptions options;
    options.packageModule = module;
    COxSetupExec exec(options);
    exec.SetRunContext(OX_MODE_INSTALL, 1, 0, 1);
    ASSERT_EQ(OX_OK, exec.Prepare()) << std::hex << exec.LastResult();
    COxData noDialog;
    ASSERT_EQ(OX_OK, exec.RunMainList(&noDialog)) << std::hex << exec.LastResult();
    // No File step consumes unused.txt, so Prepare has put it into the work directory as a real
    // file. readme.txt would not do, since it is never written there.
    held = exec.WorkDirectory() + std::wstring(L"PackageFiles\\Payload\\unused.txt");
    // A file of the work directory that cannot go now: its removal waits for
    // the restart, but that is the engine's business, not the product's.
    HANDLE file = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The file was opened with a share mode of 0, so it cannot be deleted until the handle is
    // closed.
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    exec.Cleanup();
    // Closed only after Cleanup, so that the clean-up really meets the locked file. The engine
    // must still report plain success.
    CloseHandle(file);
    EXPECT_FALSE(exec.RestartNeeded());
    EXPECT_EQ(OX_EXIT_SUCCESS, exec.ExitStatus());
  }
  FreeLibrary(module);
  // The locked file can outlive the engine, so the test tidies up. Cutting the path before
  // "PackageFiles\" leaves the work directory, and the whole tree below it goes.
  if (oxtest::FileExists(held)) {
    oxtest::RemoveTree(held.substr(0, held.find(L"PackageFiles\\")));
  }
}

TEST(SilentRun, InstallEndsWithItsExitCode) {
  struct Case {
    const char* what;
    std::string install;
    DWORD exitCode;
    bool installed;
  };
  // In the second case readme.txt has been copied by the time the step with the missing source
  // fails. The list does not ask for a rollback, so the copied file stays although the run ends
  // with 1603, the Windows code for a failed installation.
  const Case cases[] = {
      {"success", kCopyReadme, 0, true},
      {"a failing step",
       std::string(kCopyReadme) +
           "<File Src=\"$(srcroot)PackageFiles\\missing.txt\" Dest=\"@target@\\m.txt\"/>",
       1603, true},
  };
  for (const Case& c : cases) {
    Product product(c.install);
    ASSERT_TRUE(product.built) << c.what;
    PrivateTemp temp(product.scratch / L"temp");
    // Confirms that the redirection took hold. Otherwise the two listings of work directories
    // would come from the shared folder, where other tests interfere.
    ASSERT_EQ(Lower(product.scratch / L"temp\\"), Lower(TempDirectory())) << c.what;
    const std::set<std::wstring> before = TempEntries(L"OxKeyPackage_*");
    EXPECT_EQ(c.exitCode, product.Run(product.Setup(), L"/S")) << c.what;
    std::string bytes;
    EXPECT_EQ(c.installed, oxtest::ReadFileBytes(product.Target(L"readme.txt"), &bytes)) << c.what;
    if (c.installed) {
      EXPECT_EQ("payload bytes", bytes) << c.what;
    }
    EXPECT_TRUE(oxtest::FileExists(product.Setup())) << c.what << ": an install keeps its own file";
    EXPECT_FALSE(ScheduledForRestart(product.Setup())) << c.what;
    EXPECT_EQ(before, TempEntries(L"OxKeyPackage_*")) << c.what << ": the work directory is gone";
  }
}

TEST(SilentRun, AFileHeldOpenNeedsARestart) {
  Product product(kCopyReadme);
  ASSERT_TRUE(product.built);
  // An older file has to be in place first: without it there is nothing to hold open, and the copy
  // would simply succeed.
  ASSERT_TRUE(oxtest::WriteFileBytes(product.Target(L"readme.txt"), "old bytes"));
  HANDLE held =
      CreateFileW(product.Target(L"readme.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  // 3010 is the Windows code for a success that needs a restart. The handle with share mode 0
  // stays open during the whole run, so the file cannot be replaced on the spot.
  EXPECT_EQ(3010u, product.Run(product.Setup(), L"/S"));
  CloseHandle(held);
}

TEST(SilentRun, ASecondInstanceIsRefused) {
  Product product(kCopyReadme);
  ASSERT_TRUE(product.built);
  COxSetupExec first;
  // The guard needs nothing but the product code, so this engine can take the place of a running
  // instance without a package or a preparation.
  first.SetupInfo().productCode.AssignWide(product.code.c_str());
  ASSERT_EQ(OX_OK, first.AcquireInstanceGuard());
  // 1618 is the Windows code for another installation in progress.
  EXPECT_EQ(1618u, product.Run(product.Setup(), L"/S"));
  EXPECT_FALSE(oxtest::FileExists(product.Target(L"readme.txt"))) << "the refused run installs nothing";
  first.ReleaseRunResources();
  // The same installer succeeds once the guard is released, which shows that the guard alone
  // caused the refusal.
  EXPECT_EQ(0u, product.Run(product.Setup(), L"/S"));
}

TEST(SilentRun, ACancelBeforeTheStart) {
  Product product(kCopyReadme);
  ASSERT_TRUE(product.built);
  // The host inherits this variable from the test. 1602 is the Windows code for an installation
  // cancelled by the user.
  EnvironmentVariable cancel(L"OX_HOST_CANCEL", L"1");
  EXPECT_EQ(1602u, product.Run(product.Setup(), L"/S"));
  EXPECT_FALSE(oxtest::FileExists(product.Target(L"readme.txt")));
}

TEST(Uninstall, TheInstalledUninstallerHandsOverToATemporaryCopy) {
  // The uninstall list removes a file the install left, as a product's
  // uninstall would.
  Product product(kCopyReadme, "<DelFile Src=\"@target@\\readme.txt\"/>");
  ASSERT_TRUE(product.built);
  const std::wstring uninstaller = product.scratch / L"uninstall.exe";
  // This is the installer itself under another name, and it is started below with /S alone,
  // without /UNINSTALL.
  ASSERT_TRUE(CopyFileW(product.Setup().c_str(), uninstaller.c_str(), FALSE));
  ASSERT_TRUE(oxtest::WriteFileBytes(product.Target(L"readme.txt"), "installed"));
  const std::wstring trace = product.scratch / L"trace.txt";
  EnvironmentVariable traceVariable(L"OX_HOST_TRACE", trace);
  PrivateTemp temp(product.scratch / L"temp");

  // Only names that are new after the run can belong to its copy.
  const std::set<std::wstring> before = TempEntries(L"Uninstallation_*.exe");
  EXPECT_EQ(0u, product.Run(uninstaller, L"/S"));
  std::wstring copy;
  for (const std::wstring& name : TempEntries(L"Uninstallation_*.exe")) {
    if (!before.count(name)) copy = name;
  }
  // The copy may already be done and gone; the trace tells how it started.
  EXPECT_TRUE(Disappears(product.Target(L"readme.txt"))) << "the copy ran the uninstall list";
  std::string lines;
  // The first process hands over and may end before its copy has started, so the trace is read
  // again every 100 ms, for 600 rounds at most. The loop stops as soon as the copy's switch shows
  // up.
  for (int round = 0; round < 600; ++round) {
    oxtest::ReadFileBytes(trace, &lines);
    if (lines.find("UNINSTALL_COPY") != std::string::npos) break;
    Sleep(100);
  }
  const size_t copyLine = lines.find("Uninstallation_");
  ASSERT_NE(std::string::npos, copyLine) << lines;
  // The expected name has 15 characters of prefix, 8 hexadecimal digits and 4 for ".exe", 27 in
  // all. The extension therefore starts at 23.
  const std::string name = lines.substr(copyLine, 15 + 8 + 4);
  for (char c : name.substr(15, 8)) EXPECT_TRUE(isdigit(c) || (c >= 'A' && c <= 'F')) << name;
  EXPECT_EQ(".exe", name.substr(23)) << name;
  EXPECT_NE(std::string::npos, lines.find("/UNINSTALL_COPY /S")) << lines;
  // The listing finds the copy only if it was still there at that moment. If it was, its name has
  // to be the one in the trace.
  if (!copy.empty()) {
    EXPECT_EQ(oxtest::Narrow(copy), name);
  }
  // The name is plain ASCII, as the checks above require, so widening it character by character
  // loses nothing.
  const std::wstring copyPath = TempDirectory() + std::wstring(name.begin(), name.end());
  // Both sides are lowered before the search because Windows paths may differ in case between the
  // trace and the temporary folder.
  std::string lowerLines = lines;
  for (char& c : lowerLines) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(std::string::npos, lowerLines.find(oxtest::Narrow(Lower(copyPath))))
      << "the copy is made in the temporary directory: " << lines;
  EXPECT_TRUE(Disappears(copyPath)) << "the copy removes itself after it ends";
  EXPECT_TRUE(oxtest::FileExists(uninstaller)) << "the installed uninstaller is the list's to remove";
}

TEST(Uninstall, AnUninstallThatDidNotRunKeepsItsFile) {
  enum Obstacle { kCancel, kAnotherInstance, kNone };
  struct Case {
    const char* what;
    std::string uninstall;
    const char* version;
    Obstacle obstacle;
    DWORD exitCode;
  };
  // The four ways differ in how far the run gets. The version 1.2.3 stops the preparation, while
  // in the last case the list starts and its File step finds no source. Whatever the stage, the
  // setup must neither be deleted nor be scheduled for deletion.
  const Case cases[] = {
      {"cancelled before the start", "<DelFile Src=\"@target@\\readme.txt\"/>", "1.0.0.0", kCancel, 1602},
      {"another instance runs", "<DelFile Src=\"@target@\\readme.txt\"/>", "1.0.0.0", kAnotherInstance, 1618},
      {"a failed preparation", "<DelFile Src=\"@target@\\readme.txt\"/>", "1.2.3", kNone, 1603},
      {"a failing uninstall list",
       "<File Src=\"$(srcroot)PackageFiles\\missing.txt\" Dest=\"@target@\\m.txt\"/>", "1.0.0.0", kNone,
       1603},
  };
  for (const Case& c : cases) {
    Product product(kCopyReadme, c.uninstall, c.version);
    ASSERT_TRUE(product.built) << c.what;
    COxSetupExec first;
    first.SetupInfo().productCode.AssignWide(product.code.c_str());
    // The engine exists in every case but takes the guard in just one. The release after the run
    // is made in all of them, with or without a guard held.
    if (c.obstacle == kAnotherInstance) {
      ASSERT_EQ(OX_OK, first.AcquireInstanceGuard()) << c.what;
    }
    // The variable is set in every case. The value 0 must not count as a cancel, since the cases
    // that use it expect other exit codes.
    EnvironmentVariable cancel(L"OX_HOST_CANCEL", c.obstacle == kCancel ? L"1" : L"0");
    EXPECT_EQ(c.exitCode, product.Run(product.Setup(), L"/UNINSTALL /S")) << c.what;
    first.ReleaseRunResources();
    EXPECT_TRUE(oxtest::FileExists(product.Setup())) << c.what << ": the uninstaller stays";
    EXPECT_FALSE(ScheduledForRestart(product.Setup())) << c.what << ": not even at the restart";
  }
}

// The two counts at the end belong together. ScheduledCount finds the old path inside a longer
// text and ScheduledExactly wants the whole text, so 1 and 0 mean that the single fallback names a
// file whose path is the old one with something added.
TEST(Uninstall, ADirectUninstallRemovesItsFileAfterItsList) {
  Product product(kCopyReadme, "<DelFile Src=\"@target@\\readme.txt\"/>");
  ASSERT_TRUE(product.built);
  ASSERT_TRUE(oxtest::WriteFileBytes(product.Target(L"readme.txt"), "installed"));
  EXPECT_EQ(0u, product.Run(product.Setup(), L"/UNINSTALL /S"));
  EXPECT_FALSE(oxtest::FileExists(product.Target(L"readme.txt")));
  EXPECT_TRUE(Disappears(product.Setup())) << "after its list the uninstaller removes itself";
  // Both clean-ups of the process (the run's and the driver's last) reach
  // the self-removal; only one may act.
  EXPECT_EQ(1, ScheduledCount(product.Setup())) << "one restart fallback, one interpreter";
  // The fallback names the file under a fresh name of its own: a setup
  // downloaded again to the same path is not what the restart deletes.
  EXPECT_EQ(0, ScheduledExactly(product.Setup())) << "no restart operation on the old path";
}

TEST(Uninstall, TheSelfRemovalTakesOnlyItsOwnFileFromAPathWithBlanks) {
  Product product(kCopyReadme, "<DelFile Src=\"@target@\\readme.txt\"/>");
  ASSERT_TRUE(product.built);
  // Blanks, an ampersand and exclamation marks: each means something to the
  // command interpreter outside quotes (or with delayed expansion).
  const std::wstring folder = product.scratch / L"with blanks & a!b!\\";
  // With delayed expansion, "!b!" would be read as a variable and, when that is not set, vanish,
  // so "a!b!" becomes "a". This folder is where such a path would lead.
  const std::wstring mangled = product.scratch / L"with blanks & a\\";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(mangled.c_str(), nullptr));
  const std::wstring setup = folder + L"my setup.exe";
  ASSERT_TRUE(CopyFileW(product.Setup().c_str(), setup.c_str(), FALSE));
  // What a del of a cut or expanded path would remove instead.
  const std::wstring decoys[] = {product.scratch / L"with", folder + L"my", folder + L"setup.exe",
                                 mangled + L"my setup.exe"};
  // "with" and "my" are the path cut at a blank, "setup.exe" is the second half of the file name
  // taken alone, and the last one is the expanded path. All must exist beforehand, because a wrong
  // deletion shows only by a missing file.
  for (const std::wstring& decoy : decoys) ASSERT_TRUE(oxtest::WriteFileBytes(decoy, "decoy"));

  EXPECT_EQ(0u, product.Run(setup, L"/UNINSTALL /S"));
  EXPECT_TRUE(Disappears(setup));
  for (const std::wstring& decoy : decoys) {
    EXPECT_TRUE(oxtest::FileExists(decoy)) << oxtest::Narrow(decoy);
  }
}

TEST(Uninstall, TheSelfRemovalStartsTheSystemsOwnProgramsOnly) {
  Product product(kCopyReadme, "<DelFile Src=\"@target@\\readme.txt\"/>");
  ASSERT_TRUE(product.built);
  // COMSPEC is the user's to set (HKCU\Environment, no elevation needed), and
  // a ping.exe may lie beside the setup: neither may run. The host writes
  // its command line to the trace, so a stand-in started under either name
  // would show.
  const std::wstring marker = product.scratch / L"marker.exe";
  ASSERT_TRUE(CopyFileW(installer::HostPath().c_str(), marker.c_str(), FALSE));
  // This copy lies in the folder of the setup, where a search for ping by bare name could find it
  // before the system's own program.
  ASSERT_TRUE(CopyFileW(installer::HostPath().c_str(), (product.scratch / L"ping.exe").c_str(), FALSE));
  const std::wstring trace = product.scratch / L"trace.txt";
  EnvironmentVariable comspec(L"COMSPEC", marker);
  EnvironmentVariable traced(L"OX_HOST_TRACE", trace);
  EXPECT_EQ(0u, product.Run(product.Setup(), L"/UNINSTALL /S"));
  EXPECT_TRUE(Disappears(product.Setup())) << "the system's command interpreter removes it";
  Sleep(500);
  std::string lines;
  // The trace has to exist, because the setup is a copy of the host too and writes its own line.
  // Without this check, a trace that was never written would pass the three searches below.
  ASSERT_TRUE(oxtest::ReadFileBytes(trace, &lines));
  // /v:off is a switch of the command interpreter and the address in the next check is an argument
  // for ping. Either one in the trace means that a copy of the host received a command line meant
  // for the system's program.
  EXPECT_EQ(std::string::npos, lines.find("/v:off")) << lines;
  EXPECT_EQ(std::string::npos, lines.find("127.0.0.1")) << lines;
  EXPECT_EQ(std::string::npos, lines.find("marker")) << lines;
}

}  // namespace

// --- rollback -----------------------------------------------------------------

// The lists of installer::Script with the install list asking for a rollback.
std::string WithRollback(std::string script) {
  // Has to match the tag that Script writes, down to its spelling. If it does not, the script
  // comes back unchanged, without a rollback and without an error.
  const std::string plain = "<Action name=\"Insall\">";
  const size_t at = script.find(plain);
  if (at != std::string::npos) script.replace(at, plain.size(), "<Action name=\"Insall\" Rollback=\"true\">");
  return script;
}

// Folders count as well as files: a folder holding two files gives 3. Leftover empty folders
// therefore show in the result. A folder that cannot be listed counts as 0.
size_t CountFiles(const std::wstring& folder) {
  size_t count = 0;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    const std::wstring name = data.cFileName;
    // Without this the function would enter the folder itself again and again.
    if (name == L"." || name == L"..") continue;
    count += (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 + CountFiles(folder + L"\\" + name) : 1;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return count;
}

// The first run is killed while it copies, so nothing of its own can undo the step. The second run
// belongs to the same product but installs elsewhere, and must find the journal of the first and
// restore the target before it does its own work.
TEST(Rollback, AnEngineEndedInTheMiddleOfAFileStepIsUndoneByTheNextRunOfTheProduct) {
  oxtest::ScratchDir scratch(L"oxcrash");
  const std::wstring code = FreshCode();
  const std::wstring target = scratch / L"target";
  CreateDirectoryW(target.c_str(), nullptr);
  ASSERT_TRUE(oxtest::WriteFileBytes(target + L"\\readme.txt", "the version before"));
  // Enough files that the copy is still busy when the test ends it.
  std::vector<installer::PackedFile> files;
  files.push_back({"PackageFiles\\Tree\\readme.txt", "the new version"});
  // 1,500 files of 4 KB spread over three folders. With readme.txt and the folders a complete copy
  // would count 1,504 entries, so the upper bound checked later can only hold for an interrupted
  // one.
  for (int i = 0; i < 1500; ++i) {
    files.push_back(
        {"PackageFiles\\Tree\\part" + std::to_string(i % 3) + "\\file" + std::to_string(i) + ".bin",
         std::string(4096, static_cast<char>('a' + i % 26))});
  }
  const std::string install =
      "<File Src=\"$(srcroot)PackageFiles\\Tree\\*\" Dest=\"" + Attr(target) + "\\*\"/>";
  files.insert(files.begin(),
               {"PackageFiles\\SetupScript.xml",
                WithRollback(installer::Script(oxtest::Narrow(code), "1.0.0.0", install, ""))});
  ASSERT_TRUE(installer::Build(installer::HostPath(), scratch / L"setup.exe", files));
  // The second run: the same product, with a list that touches nothing of the first.
  const std::wstring other = scratch / L"other";
  CreateDirectoryW(other.c_str(), nullptr);
  const std::string otherInstall =
      "<File Src=\"$(srcroot)PackageFiles\\note.txt\" Dest=\"" + Attr(other) + "\\note.txt\"/>";
  ASSERT_TRUE(
      installer::Build(installer::HostPath(), scratch / L"second.exe",
                       {{"PackageFiles\\SetupScript.xml",
                         WithRollback(installer::Script(oxtest::Narrow(code), "1.0.0.0", otherInstall, ""))},
                        {"PackageFiles\\note.txt", "note"}}));

  PrivateTemp temp(scratch / L"temp");
  {
    oxtest::ChildProcess run(L"\"" + (scratch / L"setup.exe") + L"\" /S");
    ASSERT_TRUE(run.Started());
    bool busy = false;
    // Waits until 200 entries are there, which is well inside the copy. The short sleep keeps the
    // end of the step from being missed, and the loop also stops if the engine ends on its own, so
    // a broken run fails at once.
    for (int round = 0; round < 6000 && !busy; ++round) {
      busy = CountFiles(target) >= 200;
      if (!busy) Sleep(5);
      DWORD exitCode = 0;
      if (!busy && GetExitCodeProcess(run.Handle(), &exitCode) && exitCode != STILL_ACTIVE) break;
    }
    ASSERT_TRUE(busy) << "the File step ended before the test could end the engine";
    // The process gets no chance to clean up or roll back, as in a crash or a power cut.
    TerminateProcess(run.Handle(), 1);
    // The files are looked at only after the process is really gone, since TerminateProcess
    // returns before that.
    ASSERT_TRUE(run.WaitExit(10000));
  }
  const std::set<std::wstring> left = TempEntries(L"OxKeyPackage_*");
  // The private temporary folder makes this count reliable: nobody else puts a work directory
  // there.
  ASSERT_EQ(1u, left.size()) << "the ended run leaves its work directory";
  const std::wstring journal = TempDirectory() + *left.begin() + L"\\rollback.journal";
  EXPECT_TRUE(oxtest::FileExists(journal));
  const size_t copied = CountFiles(target);
  EXPECT_GT(copied, 100u);
  EXPECT_LT(copied, 1500u) << "ended in the middle of the step";

  // This list writes only to the other folder, so any change in the target from here on comes from
  // undoing the first run.
  EXPECT_EQ(0u, oxtest::RunAndWait(L"\"" + (scratch / L"second.exe") + L"\" /S"));
  std::string readme;
  EXPECT_TRUE(oxtest::ReadFileBytes(target + L"\\readme.txt", &readme));
  EXPECT_EQ("the version before", readme) << "the replaced file is back";
  // What remains is readme.txt alone. The three part folders would count too if the undo had
  // removed just the files in them.
  EXPECT_EQ(1u, CountFiles(target)) << "every file and folder the ended run made is gone";
  EXPECT_TRUE(oxtest::FileExists(other + L"\\note.txt")) << "and then the second run installed";
  EXPECT_TRUE(TempEntries(L"OxKeyPackage_*").empty()) << "the journal goes with its work directory";
}

TEST(Rollback, AReplacedFileInUseStaysAsItWasWithoutARestartOperation) {
  oxtest::ScratchDir scratch(L"oxlocked");
  const std::wstring code = FreshCode();
  const std::wstring target = scratch / L"target";
  CreateDirectoryW(target.c_str(), nullptr);
  const std::wstring held = target + L"\\readme.txt";
  ASSERT_TRUE(oxtest::WriteFileBytes(held, "old bytes"));
  // The File step comes first and meets the held file, then FailHere makes the list fail. That
  // order matters: the undo has to deal with a replacement that was put off until the restart.
  const std::string install =
      "<File Src=\"$(srcroot)PackageFiles\\readme.txt\" Dest=\"" + Attr(held) + "\"/><FailHere/>";
  ASSERT_TRUE(
      installer::Build(installer::HostPath(), scratch / L"setup.exe",
                       {{"PackageFiles\\SetupScript.xml",
                         WithRollback(installer::Script(oxtest::Narrow(code), "1.0.0.0", install, ""))},
                        {"PackageFiles\\readme.txt", "new bytes"}}));
  // Share mode 0 keeps others from opening, replacing or deleting the file while the engine runs.
  HANDLE file = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  HMODULE module = LoadLibraryExW((scratch / L"setup.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(module != nullptr);
  {
    OxSetupExecOptions options;
    options.packageModule = module;
    COxSetupExec exec(options);
    exec.SetRunContext(OX_MODE_INSTALL, 1, 0, 1);
    ASSERT_EQ(OX_OK, exec.Prepare());
    ASSERT_EQ(OX_OK, exec.AcquireInstanceGuard());
    COxData noDialog;
    EXPECT_NE(OX_OK, exec.RunMainList(&noDialog));
    EXPECT_TRUE(exec.Outcome().rolledBack);
    // The undo must count as complete even though the file is still locked, because its contents
    // were never changed.
    EXPECT_FALSE(exec.Outcome().rollbackIncomplete);
    EXPECT_FALSE(exec.RestartNeeded()) << "the undo took the step's restart operations back";
    EXPECT_EQ(OX_EXIT_FAILURE, exec.ExitStatus());
    exec.ReleaseRunResources();
  }
  FreeLibrary(module);
  // Closed after the engine has ended, so both the replacement and its undo took place under the
  // lock.
  CloseHandle(file);
  std::string bytes;
  EXPECT_TRUE(oxtest::ReadFileBytes(held, &bytes));
  EXPECT_EQ("old bytes", bytes);
  EXPECT_EQ(0, ScheduledCount(held)) << "no restart operation names the file";
  // Only the held file itself may be left in the target, so this count also catches a new version
  // that was put beside it to wait for the restart.
  EXPECT_EQ(1u, CountFiles(target)) << "no discard file is left beside it";
}

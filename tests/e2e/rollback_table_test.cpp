// The rollback of the demo product, end to end: its install with a failing
// step inserted after each of its steps in turn, and with a cancel after
// each step. After every run the machine's state (the files and folders
// under every folder the demo touches, both registry views of every key it
// touches, the certificate stores, the scheduled tasks, the restart
// operations) must equal the state before it, as a snapshot compares them.
// The runs are in this process, one driver each, on packages built from the
// staged demo tree; the failing step is an element no action answers to,
// which stops an install list as any unexcused failure does.
#include <windows.h>
#include <shlobj.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/result_codes.h"
#include "engine/ox_data.h"
#include "engine/ox_run_observer.h"
#include "engine/ox_setup_exec.h"
#include "tests/common/ox_test_env.h"
#include "tests/e2e/machine_snapshot.h"
#include "tests/engine/installer_builder.h"

namespace {

const char kListOpening[] = "<Action name=\"Insall\" Rollback=\"true\">";

std::wstring StagedTree() { return oxtest::BinaryDir() + L"..\\..\\examples\\demo\\package\\"; }

void ReadTree(const std::wstring& folder, const std::string& inside,
              std::vector<installer::PackedFile>* files) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::string packed = inside + oxtest::Narrow(name);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ReadTree(folder + name + L"\\", packed + "\\", files);
    } else {
      installer::PackedFile file;
      file.path = packed;
      oxtest::ReadFileBytes(folder + name, &file.bytes);
      files->push_back(file);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

// The demo's install list: the positions (in the script text) just after
// each of its step elements.
std::vector<size_t> StepEnds(const std::string& script) {
  std::vector<size_t> ends;
  size_t at = script.find(kListOpening);
  if (at == std::string::npos) return ends;
  const size_t close = script.find("</Action>", at);
  at = script.find('\n', at) + 1;
  while (at < close) {
    const size_t lineEnd = script.find('\n', at);
    const std::string line = script.substr(at, lineEnd - at);
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '<' && line.compare(first, 4, "<!--") != 0 &&
        line.compare(first, 2, "</") != 0) {
      ends.push_back(lineEnd + 1);
    }
    at = lineEnd + 1;
  }
  return ends;
}

// Hears the steps; asks for the cancel once the given step has run.
class CancelAfter : public IOxRunObserver {
 public:
  CancelAfter(COxSetupExec* exec, int step) : exec_(exec), step_(step) {}
  void OnListStart(const wchar_t* listName, uint32_t) override { lists += std::wstring(listName) + L"\n"; }
  void OnAction(const OxActionEvent& event) override {
    if (event.executed && static_cast<int>(event.index) == step_ && std::wstring(event.listName) == L"Insall")
      exec_->RequestCancel();
  }
  void OnListEnd(const wchar_t*, uint32_t) override {}
  void OnRollback(const wchar_t* line) override { lines += std::wstring(line) + L"\n"; }
  std::wstring lines;
  std::wstring lists;

 private:
  COxSetupExec* exec_;
  int step_;
};

struct RunResult {
  uint32_t exitStatus = 0;
  OxRunOutcome outcome;
  std::wstring rollbackLines;
  std::wstring lists;
};

// A silent install as the application runs one, from a package module.
RunResult RunInstall(const std::wstring& package, int cancelAfterStep) {
  RunResult result;
  HMODULE module = LoadLibraryExW(package.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  EXPECT_NE(module, nullptr) << oxtest::Narrow(package);
  {
    OxSetupExecOptions options;
    options.packageModule = module;
    COxSetupExec exec(options);
    CancelAfter observer(&exec, cancelAfterStep);
    exec.SetObserver(&observer);
    exec.SetRunContext(OX_MODE_INSTALL, 1, 0, 1);
    if (exec.Prepare() == OX_OK && exec.AcquireInstanceGuard() == OX_OK) {
      COxData store;
      exec.RunMainList(&store);
      if (!exec.CancelRequested()) exec.RunFinishList();
    }
    exec.ReleaseRunResources();
    result.exitStatus = exec.ExitStatus();
    result.outcome = exec.Outcome();
    result.rollbackLines = observer.lines;
    result.lists = observer.lists;
  }
  if (module) FreeLibrary(module);
  return result;
}

class DemoRollback : public ::testing::Test {
 protected:
  void SetUp() override {
    demo_ = snapshot::DemoPlaces();
    snapshot::CleanDemoProduct(demo_);
    ReadTree(StagedTree(), "", &files_);
    ASSERT_FALSE(files_.empty()) << "the staged demo tree is missing: " << oxtest::Narrow(StagedTree());
    for (const installer::PackedFile& file : files_) {
      if (file.path == "PackageFiles\\SetupScript.xml") script_ = file.bytes;
    }
    ASSERT_NE(script_.find(kListOpening), std::string::npos) << "the demo's install list asks for a rollback";
    ends_ = StepEnds(script_);
    // The demo has 18 install steps since the engine writes its uninstall record.
    ASSERT_GE(ends_.size(), 15u);
  }
  void TearDown() override { snapshot::CleanDemoProduct(demo_); }

  // The demo package with the script changed.
  std::wstring Package(const std::string& name, const std::string& script) {
    std::vector<installer::PackedFile> files = files_;
    for (installer::PackedFile& file : files) {
      if (file.path == "PackageFiles\\SetupScript.xml") file.bytes = script;
    }
    const std::wstring path = scratch_.Path() + std::wstring(name.begin(), name.end()) + L".exe";
    // The engine stub is the smallest program to carry a package.
    EXPECT_TRUE(installer::Build(oxtest::BinaryDir() + L"..\\..\\app\\OxSetupNew.exe", path, files));
    return path;
  }

  // What an earlier version left: the undo must bring exactly this back.
  void PlantEarlierVersion() {
    CreateDirectoryW(demo_.installDir.c_str(), nullptr);
    ASSERT_TRUE(oxtest::WriteFileBytes(demo_.installDir + L"\\readme.txt", "Quillbox 1.0 readme\r\n"));
    ASSERT_TRUE(oxtest::WriteFileBytes(demo_.installDir + L"\\my-notes.txt", "the user's own notes\r\n"));
    CreateDirectoryW(demo_.dataDir.c_str(), nullptr);
    ASSERT_TRUE(oxtest::WriteFileBytes(demo_.dataDir + L"\\settings.ini", "[old]\r\nkept=yes\r\n"));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Quillbox", 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    RegSetValueExW(key, L"Version", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
    RegCloseKey(key);
  }

  snapshot::Places demo_;
  std::vector<installer::PackedFile> files_;
  std::string script_;
  std::vector<size_t> ends_;
  oxtest::ScratchDir scratch_{L"rollback-table"};
};

void ExpectSame(const snapshot::State& before, const snapshot::State& after, const std::string& label,
                const RunResult& run) {
  const std::string differences = snapshot::Differences(before, after);
  EXPECT_TRUE(differences.empty()) << label << ":\n"
                                   << differences << "the run's rollback:\n"
                                   << oxtest::Narrow(run.rollbackLines);
}

TEST_F(DemoRollback, AFailureAfterEachStepLeavesTheMachineAsItWas) {
  PlantEarlierVersion();
  const snapshot::State before = snapshot::Take(demo_);
  for (size_t step = 0; step < ends_.size(); ++step) {
    std::string script = script_;
    script.insert(ends_[step], "    <FailHere/>\n");
    const std::wstring package = Package("fail-after-" + std::to_string(step + 1), script);
    const RunResult run = RunInstall(package, -1);
    const std::string label = "a failure after step " + std::to_string(step + 1);
    EXPECT_EQ(run.exitStatus, OX_EXIT_FAILURE) << label;
    EXPECT_TRUE(run.outcome.rolledBack) << label;
    EXPECT_FALSE(run.outcome.rollbackIncomplete) << label << "\n" << oxtest::Narrow(run.rollbackLines);
    EXPECT_EQ(run.lists.find(L"Install Finish"), std::wstring::npos) << label << ": nothing to finish";
    EXPECT_NE(run.rollbackLines.find(L"rollback: done, the installation was undone"), std::wstring::npos)
        << label;
    ExpectSame(before, snapshot::Take(demo_), label, run);
    DeleteFileW(package.c_str());
  }
  // What the comparison holds, said once in words: the replaced file of the
  // older version is back byte for byte, the value is back with its type.
  std::string readme;
  ASSERT_TRUE(oxtest::ReadFileBytes(demo_.installDir + L"\\readme.txt", &readme));
  EXPECT_EQ(readme, "Quillbox 1.0 readme\r\n");
  DWORD type = 0, value = 0, size = sizeof(value);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Quillbox", 0, KEY_READ | KEY_WOW64_32KEY, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, L"Version", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, 1u);
}

TEST_F(DemoRollback, ACancelAfterEachStepLeavesTheMachineAsItWas) {
  PlantEarlierVersion();
  const snapshot::State before = snapshot::Take(demo_);
  const std::wstring package = Package("demo", script_);
  for (size_t step = 0; step < ends_.size(); ++step) {
    const RunResult run = RunInstall(package, static_cast<int>(step));
    const std::string label = "a cancel after step " + std::to_string(step + 1);
    EXPECT_EQ(run.exitStatus, OX_EXIT_USER_CANCELLED) << label;
    EXPECT_TRUE(run.outcome.rolledBack) << label;
    EXPECT_FALSE(run.outcome.rollbackIncomplete) << label << "\n" << oxtest::Narrow(run.rollbackLines);
    ExpectSame(before, snapshot::Take(demo_), label, run);
  }
}

TEST_F(DemoRollback, AFullInstallKeepsNoBackupsAndTheSnapshotSeesIt) {
  // The snapshot is no comparison that cannot fail: a whole install changes
  // it, and the backups it made are gone once it has succeeded.
  PlantEarlierVersion();
  const snapshot::State before = snapshot::Take(demo_);
  const RunResult run = RunInstall(Package("demo", script_), -1);
  EXPECT_EQ(run.exitStatus, OX_EXIT_SUCCESS);
  EXPECT_FALSE(run.outcome.rolledBack);
  EXPECT_FALSE(snapshot::Differences(before, snapshot::Take(demo_)).empty());
  std::string readme;
  ASSERT_TRUE(oxtest::ReadFileBytes(demo_.installDir + L"\\readme.txt", &readme));
  EXPECT_NE(readme, "Quillbox 1.0 readme\r\n");
  EXPECT_TRUE(oxtest::FileExists(demo_.installDir + L"\\my-notes.txt"));
  EXPECT_EQ(run.rollbackLines.find(L"undo"), std::wstring::npos) << oxtest::Narrow(run.rollbackLines);
}

}  // namespace

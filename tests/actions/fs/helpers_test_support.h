// What the helper tests share: a locked file held by another process, the
// restart operations the platform has recorded, a simulated restart.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/common/ox_test_env.h"

namespace helperstest {

// A helper process that holds path open with no sharing until the object
// goes (or Release()).
class LockedFile {
 public:
  explicit LockedFile(const std::wstring& path);
  bool Held() const { return held_; }
  void Release();

 private:
  oxtest::ChildProcess* child_ = nullptr;
  bool held_ = false;

 public:
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
};

// A copy of helper_sleeper.exe at path, running; ended when the object goes.
class RunningCopy {
 public:
  RunningCopy(const std::wstring& path, bool withWindow = false);
  ~RunningCopy();
  RunningCopy(const RunningCopy&) = delete;
  RunningCopy& operator=(const RunningCopy&) = delete;
  bool Running() const;
  DWORD Pid() const { return child_ ? child_->Pid() : 0; }
  // True when the process has ended within timeoutMs.
  bool Ended(DWORD timeoutMs) const;

 private:
  oxtest::ChildProcess* child_ = nullptr;
};

// One recorded restart operation: from is moved to to ("" deletes it).
struct PendingRename {
  std::wstring from;
  std::wstring to;
};

// The PendingFileRenameOperations pairs, "\??\" and "!" prefixes removed.
std::vector<PendingRename> PendingRenames();
// Those whose source or target lies under folder or starts with prefix.
std::vector<PendingRename> PendingRenamesTouching(const std::wstring& text);
// Drops every pair whose source or target contains text (case-insensitive),
// so a test leaves no restart work behind.
void ForgetPendingRenames(const std::wstring& text);

// Runs "wineboot -r", which carries out the recorded operations as a restart
// would. True when it ran.
bool SimulateRestart();

bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b);
bool ContainsIgnoringCase(const std::wstring& text, const std::wstring& part);

}  // namespace helperstest

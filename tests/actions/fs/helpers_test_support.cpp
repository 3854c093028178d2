/*
 * Starts helper programs that hold a file or keep running, and reads, trims and replays the file
 * renames the platform has recorded for its next restart. Both process wrappers share one
 * handshake: a named event is created, its name goes last on the child's command line, and the
 * constructor returns once the child signals or the wait fails. The rename functions share one raw
 * reader of the registry value. Only the trimming one writes it back, so it works on unstripped
 * strings.
 */
#include "tests/actions/fs/helpers_test_support.h"

#include <algorithm>

namespace helperstest {

namespace {

const wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kPendingValue[] = L"PendingFileRenameOperations";

// The process id keeps test programs running side by side apart, and the counter keeps calls
// within one process apart.
std::wstring ReadyEventName() {
  static unsigned counter = 0;
  return L"Local\\oxtest_ready_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
}

// Starts commandLine + " <event>" and waits until the child says it is ready.
oxtest::ChildProcess* StartAndWaitReady(const std::wstring& commandLine) {
  std::wstring name = ReadyEventName();
  // The event must exist before the child starts, because the helpers only open it by name and
  // never create it.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  oxtest::ChildProcess* child = new oxtest::ChildProcess(commandLine + L" " + name);
  bool ok = child->Started() && ready && WaitForSingleObject(ready, 30000) == WAIT_OBJECT_0;
  if (ready) CloseHandle(ready);
  if (!ok) {
    delete child;
    return nullptr;
  }
  return child;
}

std::wstring StripPrefix(std::wstring path) {
  if (!path.empty() && path[0] == L'!') path.erase(0, 1);
  if (path.compare(0, 4, L"\\??\\") == 0) path.erase(0, 4);
  return path;
}

std::vector<std::wstring> ReadPendingRaw() {
  std::vector<std::wstring> strings;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS) return strings;
  DWORD bytes = 0;
  DWORD type = 0;
  if (RegQueryValueExW(key, kPendingValue, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS && bytes > 0) {
    std::vector<wchar_t> data(bytes / 2 + 2, L'\0');
    if (RegQueryValueExW(key, kPendingValue, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes) ==
        ERROR_SUCCESS) {
      // Pairs of strings; an empty target is an empty string, so the
      // list is walked by count, not by the first empty string.
      size_t units = bytes / 2;
      // One deletion of "A" is stored as A, 0, 0, 0. That is four units and gives "A", "" and a
      // further "" from the list's own terminator. Callers step in pairs while i + 1 < size, which
      // drops that odd last string.
      size_t start = 0;
      for (size_t i = 0; i < units; ++i) {
        if (data[i] == L'\0') {
          strings.emplace_back(data.data() + start, i - start);
          start = i + 1;
        }
      }
    }
  }
  RegCloseKey(key);
  return strings;
}

}  // namespace

LockedFile::LockedFile(const std::wstring& path) {
  // The helper signals only after its open succeeded, so a child that reported ready proves the
  // lock is in place.
  child_ = StartAndWaitReady(L"\"" + oxtest::BinaryDir() + L"helper_lock_file.exe\" \"" + path + L"\"");
  held_ = child_ != nullptr;
}

void LockedFile::Release() {
  delete child_;
  child_ = nullptr;
  held_ = false;
}

LockedFile::~LockedFile() { Release(); }

RunningCopy::RunningCopy(const std::wstring& path, bool withWindow) {
  CopyFileW((oxtest::BinaryDir() + L"helper_sleeper.exe").c_str(), path.c_str(), FALSE);
  // The helper looks for "window" as its first argument, so that word must precede the event name
  // added later.
  child_ = StartAndWaitReady(L"\"" + path + L"\"" + (withWindow ? L" window" : L""));
}

RunningCopy::~RunningCopy() { delete child_; }

bool RunningCopy::Running() const {
  return child_ && WaitForSingleObject(child_->Handle(), 0) == WAIT_TIMEOUT;
}

// False also when no child was started, so it does not prove that the process still runs.
bool RunningCopy::Ended(DWORD timeoutMs) const {
  return child_ && WaitForSingleObject(child_->Handle(), timeoutMs) == WAIT_OBJECT_0;
}

std::vector<PendingRename> PendingRenames() {
  std::vector<std::wstring> raw = ReadPendingRaw();
  std::vector<PendingRename> pairs;
  for (size_t i = 0; i + 1 < raw.size(); i += 2)
    pairs.push_back({StripPrefix(raw[i]), StripPrefix(raw[i + 1])});
  return pairs;
}

std::vector<PendingRename> PendingRenamesTouching(const std::wstring& text) {
  std::vector<PendingRename> touching;
  for (const PendingRename& pair : PendingRenames()) {
    if (ContainsIgnoringCase(pair.from, text) || ContainsIgnoringCase(pair.to, text))
      touching.push_back(pair);
  }
  return touching;
}

void ForgetPendingRenames(const std::wstring& text) {
  std::vector<std::wstring> raw = ReadPendingRaw();
  std::wstring kept;
  size_t keptPairs = 0;
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    // Matches the raw strings, prefixes included. An empty text matches every pair and so clears
    // the whole list.
    if (ContainsIgnoringCase(raw[i], text) || ContainsIgnoringCase(raw[i + 1], text)) continue;
    kept += raw[i] + L'\0' + raw[i + 1] + L'\0';
    ++keptPairs;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  if (keptPairs == 0) {
    RegDeleteValueW(key, kPendingValue);
  } else {
    // The extra null ends the list. The size is taken from kept.size(), since the nulls inside
    // would cut short any length measured up to the first one.
    kept += L'\0';
    RegSetValueExW(key, kPendingValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kept.data()),
                   static_cast<DWORD>(kept.size() * sizeof(wchar_t)));
  }
  RegCloseKey(key);
}

bool SimulateRestart() {
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  return oxtest::RunAndWait(L"\"" + std::wstring(system) + L"\\wineboot.exe\" -r", 120000) != 0xFFFFFFFF;
}

bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool ContainsIgnoringCase(const std::wstring& text, const std::wstring& part) {
  // An empty part counts as contained, and returning here keeps b non-empty for the lowering
  // below.
  if (part.empty()) return true;
  std::wstring a = text, b = part;
  CharLowerBuffW(&a[0], static_cast<DWORD>(a.size()));
  CharLowerBuffW(&b[0], static_cast<DWORD>(b.size()));
  return a.find(b) != std::wstring::npos;
}

}  // namespace helperstest

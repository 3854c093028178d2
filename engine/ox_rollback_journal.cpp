#include "engine/ox_rollback_journal.h"

#include <windows.h>
#include <shlwapi.h>

#include "actions/fs/ox_fs.h"
#include "core/result_codes.h"
#include "support/ox_decimal_text.h"
#include "support/ox_failure_context.h"

namespace {

const char kHeader[] = "OxRollbackJournal\t1\t";

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
  std::string out(bytes > 0 ? bytes : 0, '\0');
  if (bytes > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], bytes, nullptr,
                        nullptr);
  return out;
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(units > 0 ? units : 0, L'\0');
  if (units > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], units);
  return out;
}

const char kHexDigits[] = "0123456789ABCDEF";

// A field never holds the separators: '%', tab, CR and LF are written as %XX.
std::string Escape(const std::wstring& text) {
  std::string out;
  for (char c : Utf8(text)) {
    if (c == '%' || c == '\t' || c == '\r' || c == '\n') {
      out += '%';
      out += kHexDigits[(static_cast<uint8_t>(c) >> 4) & 15];
      out += kHexDigits[static_cast<uint8_t>(c) & 15];
    } else {
      out += c;
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::wstring Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '%' && i + 2 < field.size() && HexValue(field[i + 1]) >= 0 &&
        HexValue(field[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(field[i + 1]) << 4 | HexValue(field[i + 2]));
      i += 2;
    } else {
      out += field[i];
    }
  }
  return Wide(out);
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (uint8_t b : bytes) {
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
  }
  return out;
}

std::vector<uint8_t> FromHex(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(HexValue(text[i]) << 4 | HexValue(text[i + 1])));
  }
  return out;
}

std::string Line(const OxUndoEntry& entry) {
  char numbers[64];
  std::string line = std::to_string(static_cast<uint32_t>(entry.kind));
  line += '\t' + Escape(entry.path) + '\t' + Escape(entry.other);
  wsprintfA(numbers, "\t%08lX\t%ld\t", static_cast<unsigned long>(entry.root),
            static_cast<long>(entry.view64));
  line += numbers;
  line += Escape(entry.subKey) + '\t' + Escape(entry.valueName);
  wsprintfA(numbers, "\t%lu\t%lu\t", static_cast<unsigned long>(entry.existed),
            static_cast<unsigned long>(entry.type));
  line += numbers;
  line += Hex(entry.bytes);
  line += "\r\n";
  return line;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (true) {
    size_t end = line.find('\t', at);
    fields.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return fields;
}

bool ParseLine(const std::string& line, OxUndoEntry* entry) {
  const std::vector<std::string> fields = Fields(line);
  if (fields.size() != 10) return false;
  const unsigned long kind = strtoul(fields[0].c_str(), nullptr, 10);
  if (kind < static_cast<unsigned long>(OxUndoKind::kStep) ||
      kind > static_cast<unsigned long>(OxUndoKind::kNote))
    return false;
  entry->kind = static_cast<OxUndoKind>(kind);
  entry->path = Unescape(fields[1]);
  entry->other = Unescape(fields[2]);
  entry->root = static_cast<uint32_t>(strtoul(fields[3].c_str(), nullptr, 16));
  entry->view64 = static_cast<int32_t>(strtol(fields[4].c_str(), nullptr, 10));
  entry->subKey = Unescape(fields[5]);
  entry->valueName = Unescape(fields[6]);
  entry->existed = static_cast<uint32_t>(strtoul(fields[7].c_str(), nullptr, 10));
  entry->type = static_cast<uint32_t>(strtoul(fields[8].c_str(), nullptr, 10));
  entry->bytes = FromHex(fields[9]);
  return true;
}

bool ReadWholeFile(const std::wstring& path, std::string* bytes) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  bool ok = size != INVALID_FILE_SIZE;
  if (ok) {
    bytes->assign(size, '\0');
    DWORD read = 0;
    ok = size == 0 || (ReadFile(file, &(*bytes)[0], size, &read, nullptr) && read == size);
  }
  CloseHandle(file);
  return ok;
}

std::wstring VolumeOf(const std::wstring& path) {
  wchar_t volume[MAX_PATH] = {};
  if (!GetVolumePathNameW(path.c_str(), volume, MAX_PATH)) return std::wstring();
  return volume;
}

std::wstring ParentOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

COxRollbackJournal::~COxRollbackJournal() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

uint32_t COxRollbackJournal::Start(const std::wstring& workDirectory, const std::wstring& productCode) {
  Discard();
  entries_.clear();
  backupFolders_.clear();
  workDirectory_ = workDirectory;
  productCode_ = productCode;
  file_ = workDirectory + FileName();
  HANDLE file = CreateFileW(file_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return OxLastErrorOrFail();
  }
  handle_ = file;
  const std::string header = kHeader + Escape(productCode) + "\r\n";
  DWORD written = 0;
  WriteFile(file, header.data(), static_cast<DWORD>(header.size()), &written, nullptr);
  return OX_OK;
}

bool COxRollbackJournal::Load(const std::wstring& file) {
  std::string bytes;
  if (!ReadWholeFile(file, &bytes)) return false;
  size_t at = bytes.find("\r\n");
  const std::string header(kHeader);
  if (at == std::string::npos || bytes.compare(0, header.size(), header) != 0) return false;
  productCode_ = Unescape(bytes.substr(header.size(), at - header.size()));
  file_ = file;
  entries_.clear();
  at += 2;
  while (at < bytes.size()) {
    size_t end = bytes.find("\r\n", at);
    // A line cut by the end of the run was never finished: its step had
    // not begun to change what it names.
    if (end == std::string::npos) break;
    OxUndoEntry entry;
    if (ParseLine(bytes.substr(at, end - at), &entry)) entries_.push_back(entry);
    at = end + 2;
  }
  return true;
}

void COxRollbackJournal::Append(const OxUndoEntry& entry) {
  if (!handle_) return;
  // Straight to the system, no flush: a killed engine still leaves it.
  const std::string line = Line(entry);
  DWORD written = 0;
  WriteFile(static_cast<HANDLE>(handle_), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void COxRollbackJournal::Record(const OxUndoEntry& entry) {
  entries_.push_back(entry);
  Append(entry);
}

void COxRollbackJournal::BeginStep(uint32_t index, uint32_t total, const wchar_t* actionName) {
  OxUndoEntry entry;
  entry.kind = OxUndoKind::kStep;
  entry.path = actionName ? actionName : L"";
  entry.type = index;
  entry.existed = total;
  Record(entry);
}

bool COxRollbackJournal::BackupPathFor(const wchar_t* path, std::wstring* backup) {
  if (!path || !*path) return false;
  const std::wstring target = path;
  // Beside the work directory when that is on the same volume, else in a
  // hidden folder next to the file: a backup must be a rename.
  std::wstring folder;
  const std::wstring volume = VolumeOf(target);
  if (!volume.empty() && lstrcmpiW(volume.c_str(), VolumeOf(workDirectory_).c_str()) == 0) {
    folder = workDirectory_ + L"Rollback";
  } else {
    const std::wstring parent = ParentOf(target);
    if (parent.empty()) return false;
    folder = parent + L"\\~OxRollback_" + OxDecimalText(GetCurrentProcessId());
  }
  bool known = false;
  for (const std::wstring& made : backupFolders_) known = known || made == folder;
  if (!known) {
    OxUndoEntry entry;
    entry.kind = OxUndoKind::kBackupFolder;
    entry.path = folder;
    Record(entry);
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    if (folder.compare(0, workDirectory_.size(), workDirectory_) != 0)
      SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_HIDDEN);
    backupFolders_.push_back(folder);
  }
  const wchar_t* name = PathFindFileNameW(target.c_str());
  *backup = folder + L"\\" + OxDecimalText(++backupCount_) + L"_" + name;
  return true;
}

bool COxRollbackJournal::Undo(const std::function<void(const std::wstring&)>& report, uint32_t* failures) {
  *failures = 0;
  // Each entry's step, to name it in the report.
  std::vector<size_t> stepOf(entries_.size(), SIZE_MAX);
  size_t step = SIZE_MAX;
  std::vector<bool> stepHasUndo(entries_.size(), false);
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].kind == OxUndoKind::kStep) step = i;
    stepOf[i] = step;
    if (entries_[i].kind != OxUndoKind::kStep && step != SIZE_MAX) stepHasUndo[step] = true;
  }
  auto stepName = [&](size_t at) {
    if (at == SIZE_MAX) return std::wstring(L"  undo:");
    const OxUndoEntry& marker = entries_[at];
    return L"  undo " + OxDecimalText(marker.type + 1) + L"/" + OxDecimalText(marker.existed) + L" " +
           marker.path + L":";
  };
  for (size_t i = entries_.size(); i-- > 0;) {
    const OxUndoEntry& entry = entries_[i];
    if (entry.kind == OxUndoKind::kStep) {
      if (!stepHasUndo[i]) report(stepName(i) + L" nothing to undo");
      continue;
    }
    std::wstring what;
    // The record then holds what this undo's helpers noted, and only that.
    OxClearFailure();
    const uint32_t result = OxApplyUndo(entry, &what);
    wchar_t code[32];
    wsprintfW(code, L"FAILED, 0x%08lX", static_cast<unsigned long>(result));
    std::wstring outcome = result == OX_OK ? L"done" : code;
    OxFailureContext failure;
    wchar_t call[1024] = L"";
    if (result != OX_OK && OxLastFailure(&failure)) OxFormatFailedCall(failure, result, call, 1024);
    if (*call) outcome += std::wstring(L" (") + call + L")";
    report(stepName(stepOf[i]) + L" " + what + L": " + outcome);
    if (result != OX_OK) ++*failures;
  }
  return *failures == 0;
}

void COxRollbackJournal::Commit() {
  for (const OxUndoEntry& entry : entries_) {
    if (entry.kind == OxUndoKind::kMovedAside || entry.kind == OxUndoKind::kReplacedFile) {
      const DWORD attributes = GetFileAttributesW(entry.other.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) continue;
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        OxDeleteDirectoryTree(entry.other.c_str());
      } else {
        OxDeleteFileOrDefer(entry.other.c_str());
      }
    }
  }
  for (const OxUndoEntry& entry : entries_) {
    if (entry.kind == OxUndoKind::kBackupFolder) OxDeleteDirectoryTree(entry.path.c_str());
  }
}

void COxRollbackJournal::Discard() {
  if (handle_) {
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
  }
  if (!file_.empty()) DeleteFileW(file_.c_str());
}

std::vector<std::wstring> OxFindLeftJournals(const std::wstring& temp, const std::wstring& productCode,
                                             const std::wstring& ownWorkDirectory) {
  std::vector<std::wstring> found;
  std::wstring folder = temp;
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"OxKeyPackage_*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return found;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    const std::wstring work = folder + data.cFileName + L"\\";
    if (lstrcmpiW(work.c_str(), ownWorkDirectory.c_str()) == 0) continue;
    const std::wstring file = work + COxRollbackJournal::FileName();
    COxRollbackJournal journal;
    if (journal.Load(file) && lstrcmpiW(journal.ProductCode().c_str(), productCode.c_str()) == 0)
      found.push_back(file);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return found;
}

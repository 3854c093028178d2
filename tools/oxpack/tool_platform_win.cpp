// The packer on Windows: the system's own code-page tables and wide paths.
#ifdef _WIN32

#include "tools/oxpack/tool_platform.h"

#include <io.h>

#include "package/ox_package.h"
#include "package/ox_sha256_system.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include "support/ox_system_library.h"
#include "tools/oxpack/tool_text.h"

namespace {

// wchar_t is 16 bits wide on Windows, so units are copied one to one and surrogate pairs stay
// intact.
std::wstring Wide(const std::string& utf8) {
  std::u16string text;
  OxUtf8ToUtf16(utf8, &text);
  return std::wstring(text.begin(), text.end());
}

std::string Utf8(const wchar_t* text) {
  std::wstring wide(text);
  return OxUtf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

std::string ErrorText(DWORD error) {
  wchar_t* message = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own buffer, so the address of message
  // is passed as if it were the buffer, and LocalFree releases it. IGNORE_INSERTS leaves
  // placeholders such as %1 alone, as no arguments are supplied for them.
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 NULL, error, 0, reinterpret_cast<wchar_t*>(&message), 0, NULL);
  std::string text = message ? Utf8(message) : "error " + std::to_string(error);
  LocalFree(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

void OxToolProtectProcess() { OxHardenDllSearch(); }

std::vector<std::string> OxToolArguments(int, char**) {
  // The ANSI argv would already have lost what the code page lacks.
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  // If the split fails, words is null and the result is an empty list, without even the program
  // name.
  for (int i = 0; words && i < count; ++i) arguments.push_back(Utf8(words[i]));
  LocalFree(words);
  return arguments;
}

uint32_t OxToolDefaultCodePage() { return GetACP(); }

// CP_ACP is 0 and stands for whichever code page the system uses. GetCPInfo would accept it, so it
// is refused first: a listing needs a definite number.
bool OxToolCodePageKnown(uint32_t codePage) {
  CPINFO info;
  return codePage != CP_ACP && GetCPInfo(codePage, &info) != 0;
}

bool OxToolDecode(uint32_t codePage, const uint8_t* bytes, uint32_t length, std::u16string* text) {
  return OxDecodeCodePageText(codePage, bytes, length, text);
}

bool OxToolEncode(uint32_t codePage, const std::u16string& text, std::string* bytes) {
  bytes->clear();
  // WideCharToMultiByte returns 0 for an empty input, which the length test below would take for a
  // failure.
  if (text.empty()) return true;
  std::wstring wide(text.begin(), text.end());
  BOOL usedDefault = FALSE;
  // For UTF-8 the call fails if it is given a used-default pointer or the best-fit flag, so both
  // are left out. usedDefault then stays FALSE, and a lone surrogate, which is converted to a
  // replacement character, is caught by converting back.
  BOOL* usedDefaultArgument = codePage == CP_UTF8 ? NULL : &usedDefault;
  DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  // The first call only measures and also reports whether a default character was needed; the
  // second fills the buffer of exactly that length.
  int length =
      WideCharToMultiByte(codePage, flags, wide.data(), int(wide.size()), NULL, 0, NULL, usedDefaultArgument);
  if (length <= 0 || usedDefault) return false;
  bytes->assign(size_t(length), '\0');
  WideCharToMultiByte(codePage, flags, wide.data(), int(wide.size()), &(*bytes)[0], length, NULL,
                      usedDefaultArgument);
  std::u16string back;
  return OxToolDecode(codePage, reinterpret_cast<const uint8_t*>(bytes->data()), uint32_t(bytes->size()),
                      &back) &&
         back == text;
}

char OxToolSeparator() { return '\\'; }

FILE* OxToolOpen(const std::string& path, const char* mode) {
  return _wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

bool OxToolFileSize(const std::string& path, uint64_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // Directories are refused, like missing paths, and *size is then left as it was. The high half
  // is widened before the shift: high 1 and low 0 give 4294967296.
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  *size = uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  return true;
}

bool OxToolSameFile(const std::string& a, const std::string& b) {
  auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    // Access 0 asks for attributes only, and the full sharing flags let the open succeed beside
    // other users of the file. BACKUP_SEMANTICS is needed to open a directory.
    HANDLE file = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(file, info) != 0;
    CloseHandle(file);
    return ok;
  };
  // Volume serial number and the two halves of the file index together identify a file, so other
  // spellings, links and hard links compare equal. If either path cannot be opened the answer is
  // false.
  BY_HANDLE_FILE_INFORMATION first, second;
  return identify(a, &first) && identify(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

std::string OxToolAbsolutePath(const std::string& path) {
  std::wstring wide = Wide(path);
  // The first call returns the size with the terminating null, the second the length without it:
  // for "C:\a" 5, then 4. The resize drops the extra unit. If measuring fails, the path is
  // returned unchanged.
  DWORD needed = GetFullPathNameW(wide.c_str(), 0, NULL, NULL);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  DWORD length = GetFullPathNameW(wide.c_str(), needed, &full[0], NULL);
  full.resize(length);
  return Utf8(full.c_str());
}

std::string OxToolRealPath(const std::string& path) {
  // Opening the path follows its links, and the handle is then asked for the name of what was
  // reached. A path that cannot be opened gives an empty string.
  HANDLE file = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  wchar_t buffer[32768];
  DWORD length = GetFinalPathNameByHandleW(file, buffer, 32768, FILE_NAME_NORMALIZED);
  CloseHandle(file);
  if (length == 0 || length >= 32768) return std::string();
  std::wstring final(buffer, length);
  // The returned name carries a prefix that ordinary paths lack. "\\?\UNC\server\share" becomes
  // "\\server\share" and "\\?\C:\x" becomes "C:\x". The longer prefix must be tested first,
  // because the shorter one matches both.
  if (final.compare(0, 8, L"\\\\?\\UNC\\") == 0)
    final = L"\\\\" + final.substr(8);
  else if (final.compare(0, 4, L"\\\\?\\") == 0)
    final = final.substr(4);
  return Utf8(final.c_str());
}

// GetFileAttributesW describes the path itself and does not follow it, so a link whose target is
// gone still counts as one.
bool OxToolIsLink(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool OxToolIsDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool OxToolMakeDirectory(const std::string& path) {
  if (CreateDirectoryW(Wide(path).c_str(), NULL)) return true;
  // The error code is read before OxToolIsDirectory makes further system calls that could
  // overwrite it. The same code is reported when a file has the name, hence the directory test.
  return GetLastError() == ERROR_ALREADY_EXISTS && OxToolIsDirectory(path);
}

// Without the flag for copying, a move to another volume fails. Names from OxToolTemporaryNameFor
// stay in the target's directory and so avoid this.
bool OxToolRename(const std::string& from, const std::string& to) {
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void OxToolRemove(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

std::string OxToolTemporaryNameFor(const std::string& path) {
  return path + ".oxpack-" + std::to_string(GetCurrentProcessId()) + ".tmp";
}

bool OxToolReadDirectory(const std::string& path, std::vector<OxToolDirectoryItem>* items,
                         std::string* error) {
  items->clear();
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Wide(path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    *error = path + ": cannot read the directory: " + ErrorText(GetLastError());
    return false;
  }
  do {
    std::string name = Utf8(found.cFileName);
    if (name == "." || name == "..") continue;
    OxToolDirectoryItem item;
    item.name = name;
    item.link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // The directory bit is tested before the rest, so a junction is listed as a directory with
    // link set. An item with the device bit stays kOther with size 0.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      item.kind = OxToolDirectoryItem::kDirectory;
    } else if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)) {
      item.kind = OxToolDirectoryItem::kFile;
      item.size = uint64_t(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
    }
    items->push_back(item);
  } while (FindNextFileW(search, &found));
  // Read before FindClose, which may change it. FindNextFileW returns false both at the end and on
  // failure; only ERROR_NO_MORE_FILES means the listing is complete. After any other code the
  // items are partial and false is returned.
  DWORD last = GetLastError();
  FindClose(search);
  if (last != ERROR_NO_MORE_FILES) {
    *error = path + ": cannot read the directory: " + ErrorText(last);
    return false;
  }
  return true;
}

// The static initialiser runs once, on the first call, and switches standard output for the whole
// process.
void OxToolPrint(const std::string& text) {
  // Listings go out as UTF-8 lines ending in a bare line feed, as on Linux.
  static const bool binary = _setmode(_fileno(stdout), _O_BINARY) != -1;
  (void)binary;
  fwrite(text.data(), 1, text.size(), stdout);
}

#endif

std::unique_ptr<OxSha256> OxToolNewSha256() { return std::unique_ptr<OxSha256>(new OxSystemSha256()); }

bool OxToolErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

// Ticks divided by ticks per second: 30000000 at a frequency of 10000000 gives 3.0. A frequency of
// zero yields 0.0 and avoids the division.
double OxToolSeconds() {
  LARGE_INTEGER frequency = {}, now = {};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return frequency.QuadPart ? double(now.QuadPart) / double(frequency.QuadPart) : 0.0;
}

// Copies from the package straight to the destination.
#include "actions/fs/ox_copy_package.h"

#include <shlwapi.h>

#include <algorithm>

#include <string>

#include "actions/fs/ox_fs_internal.h"
#include "support/ox_common.h"
#include "support/ox_create_directory_tree.h"

namespace {

DWORD errorOr(DWORD fallback) {
  DWORD error = GetLastError();
  return error ? error : fallback;
}

// Hands the pieces to WriteFile; a short write goes on where it stopped.
class HandleSink : public IOxByteSink {
 public:
  explicit HandleSink(HANDLE file) : file_(file) {}
  bool Write(const uint8_t* bytes, uint32_t length) override {
    while (length > 0) {
      DWORD written = 0;
      if (!WriteFile(file_, bytes, length, &written, nullptr) || written == 0) {
        error_ = errorOr(ERROR_WRITE_FAULT);
        return false;
      }
      bytes += written;
      length -= written;
    }
    return true;
  }
  DWORD Error() const { return error_; }

 private:
  HANDLE file_;
  DWORD error_ = 0;
};

std::wstring wideOf(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

DWORD OxPackageCopySource::Attributes() const {
  if (entry_.flags & OX_PACKAGE_DIRECTORY_FLAG) return FILE_ATTRIBUTE_DIRECTORY;
  return FILE_ATTRIBUTE_ARCHIVE;
}

uint32_t OxPackageCopySource::ReadVersion(OxFileVersion* version) const {
  wchar_t folder[MAX_PATH];
  wchar_t name[MAX_PATH];
  DWORD length = GetTempPathW(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH) return errorOr(ERROR_PATH_NOT_FOUND);
  if (!GetTempFileNameW(folder, L"oxv", 0, name)) return errorOr(ERROR_FILE_NOT_FOUND);
  uint32_t answer =
      WriteFileAt(name, CREATE_ALWAYS) ? OxGetFileVersion(name, version) : errorOr(ERROR_WRITE_FAULT);
  DeleteFileW(name);
  return answer;
}

BOOL OxPackageCopySource::WriteFileAt(const wchar_t* path, DWORD disposition) const {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, disposition,
                            FILE_ATTRIBUTE_ARCHIVE | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  HandleSink sink(file);
  DWORD error = 0;
  if (!package_.Stream(entry_, &sink)) error = sink.Error() ? sink.Error() : ERROR_CRC;
  // The time an extracted copy would have carried into CopyFileW's copy.
  if (!error && !SetFileTime(file, nullptr, nullptr, &writeTime_)) error = errorOr(ERROR_WRITE_FAULT);
  if (!CloseHandle(file) && !error) error = errorOr(ERROR_WRITE_FAULT);
  if (error) {
    // No half-written file stays, as with CopyFileW.
    DeleteFileW(path);
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL OxPackageCopySource::CopyTo(const wchar_t* path, BOOL failIfExists) const {
  if (entry_.flags & OX_PACKAGE_DIRECTORY_FLAG) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!package_.ChecksAtEnd()) return WriteFileAt(path, failIfExists ? CREATE_NEW : CREATE_ALWAYS);

  if (failIfExists && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) {
    SetLastError(ERROR_FILE_EXISTS);
    return FALSE;
  }
  // Beside the target, so the file is made in the target's folder and
  // takes its permissions; a move inside one folder keeps them.
  std::wstring temporary;
  BOOL written = FALSE;
  for (unsigned attempt = 0; attempt < 100 && !written; ++attempt) {
    wchar_t suffix[16];
    OxFormatW(suffix, 16, L".~ox%u", attempt);
    temporary = std::wstring(path) + suffix;
    written = WriteFileAt(temporary.c_str(), CREATE_NEW);
    if (!written && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
      return FALSE;
  }
  if (!written) return FALSE;
  const DWORD flags = failIfExists ? 0 : MOVEFILE_REPLACE_EXISTING;
  if (!MoveFileExW(temporary.c_str(), path, flags)) {
    DWORD error = errorOr(ERROR_WRITE_FAULT);
    DeleteFileW(temporary.c_str());
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

uint32_t OxCopyPackageTree(const IOxPackageSource& package, const std::vector<OxTreeItem>& items,
                           const wchar_t* destination, const FILETIME& writeTime, bool* rebootRequired) {
  if (rebootRequired) *rebootRequired = false;
  if (!destination || !*destination) return OX_E_INVALID_ARG;
  if (!OxIsDirectory(destination)) return ERROR_PATH_NOT_FOUND;
  wchar_t to[MAX_PATH];
  if (!OxNormalizeFolderPath(destination, to, MAX_PATH)) return ERROR_FILENAME_EXCED_RANGE;

  const std::vector<CFileInfo>& entries = package.Entries();
  for (const OxTreeItem& item : items)
    if (item.entry >= entries.size()) return OX_E_INVALID_DATA;
  // A package that decodes its payload as one stream is read in the
  // stream's order; each file's folders are made before it all the same.
  std::vector<OxTreeItem> streamOrder;
  if (package.ReadsInStreamOrder()) {
    streamOrder = items;
    std::sort(streamOrder.begin(), streamOrder.end(), [&](const OxTreeItem& a, const OxTreeItem& b) {
      return package.StreamPosition(entries[a.entry]) < package.StreamPosition(entries[b.entry]);
    });
  }
  std::wstring madeFolder;  // the last folder made; its parents exist too
  for (const OxTreeItem& item : package.ReadsInStreamOrder() ? streamOrder : items) {
    const std::wstring relative = wideOf(item.relativePath);
    // Every folder on the way, from the top, as the walk of a folder
    // on disk makes them.
    for (size_t at = relative.find(L'\\'); at != std::wstring::npos; at = relative.find(L'\\', at + 1)) {
      std::wstring folder = relative.substr(0, at + 1);
      if (madeFolder.size() >= folder.size() && madeFolder.compare(0, folder.size(), folder) == 0) continue;
      wchar_t path[MAX_PATH];
      if (!OxPathFormat(path, MAX_PATH, L"%ls%ls", to, folder.c_str())) return ERROR_FILENAME_EXCED_RANGE;
      uint32_t made = OxCreateDirectoryTree(path);
      if (made != OX_OK) return made;
      madeFolder = folder;
    }
    const CFileInfo& entry = entries[item.entry];
    if (relative.empty() || (entry.flags & OX_PACKAGE_DIRECTORY_FLAG)) continue;
    wchar_t target[MAX_PATH];
    if (!OxPathFormat(target, MAX_PATH, L"%ls%ls", to, relative.c_str())) return ERROR_FILENAME_EXCED_RANGE;
    bool flag = false;
    uint32_t answer = OxCopyFileReplaceFrom(target, OxPackageCopySource(package, entry, writeTime), 0, &flag);
    if (flag && rebootRequired) *rebootRequired = true;
    if (answer != OX_OK) return answer;
  }
  return OX_OK;
}

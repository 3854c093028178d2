#include "package/ox_mem_extract_files.h"

#include <windows.h>

#include <stdio.h>

#include <iterator>

#include "package/ox_package.h"
#include "support/ox_common.h"
#include "support/ox_create_directory_tree.h"
#include "support/ox_failure_context.h"

namespace {

constexpr size_t kStreamChunk = 0x4000;

bool IsDirectoryEntry(const CFileInfo& entry) { return (entry.flags & OX_PACKAGE_DIRECTORY_FLAG) != 0; }

bool IsSafeToExtract(const CFileInfo& entry) { return entry.safeNames && OxIsSafeEntryPath(entry.path); }

// The directory that must exist before the file is written, with its
// trailing backslash, so that the directory helper never takes the file's
// own name (LICENSE, README) for a directory to create.
std::wstring ParentDirectoryOf(const std::wstring& filePath) {
  return filePath.substr(0, filePath.rfind(L'\\') + 1);
}

// The system's code of the failed call (ERROR_DISK_FULL for a full disk).
void NoteWriteFailure(const wchar_t* what, const std::wstring& path) {
  OxNoteFailure(what, path.c_str(), OxLastErrorOrFail());
}

}  // namespace

bool OxIsExtractionTarget(const std::wstring& directory) {
  if (directory.size() < 3 || directory.back() != L'\\') return false;
  bool drive =
      ((directory[0] >= L'A' && directory[0] <= L'Z') || (directory[0] >= L'a' && directory[0] <= L'z')) &&
      directory[1] == L':' && (directory[2] == L'\\' || directory[2] == L'/');
  bool unc = directory[0] == L'\\' && directory[1] == L'\\';
  return drive || unc;
}

void CMemExtractFiles::SetContainer(const uint8_t* start, uint32_t length) {
  start_ = start;
  length_ = length;
}

bool CMemExtractFiles::ListFiles(CFileInfoList* list) const {
  if (!list || !start_ || length_ == 0) return false;
  OxThreadAcpNameDecoder decoder;
  return OxPackageLister(start_, length_, decoder).ListAll(list);
}

bool CMemExtractFiles::ListDirectory(CFileInfoList* list, const std::wstring& parentPath,
                                     const CFileInfo& directory) const {
  if (!list || !start_ || length_ == 0) return false;
  OxThreadAcpNameDecoder decoder;
  // Gathered apart: directory may be an element of list itself.
  CFileInfoList found;
  bool ok = OxPackageLister(start_, length_, decoder)
                .ListDirectory(OxPackageTextFromWide(parentPath), directory, &found);
  list->insert(list->end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  return ok;
}

bool CMemExtractFiles::ExtractFiles(const CFileInfoList& list, const std::wstring& packagePath,
                                    const std::wstring& targetDirectory) const {
  if (!OxIsExtractionTarget(targetDirectory)) return false;
  uint32_t result = OX_OK;
  if (packagePath.empty()) {
    // Every name is checked before the first byte is written, so a
    // package with one hostile name leaves nothing behind.
    for (const CFileInfo& entry : list) {
      if (!IsSafeToExtract(entry)) {
        OxNoteFailure(L"refusing a package entry whose name is not safe to extract",
                      OxWideFromPackageText(entry.path).c_str(), OX_E_INVALID_DATA);
        return false;
      }
    }
    for (const CFileInfo& entry : list) {
      if (!ExtractOne(entry, targetDirectory, &result)) return false;
    }
    return result == OX_OK;
  }
  result = OX_E_NOT_FOUND;
  for (const CFileInfo& entry : list) {
    if (OxStrICmpW(OxWideFromPackageText(entry.path).c_str(), packagePath.c_str()) != 0) continue;
    if (!IsSafeToExtract(entry)) return false;
    result = OX_OK;
    return ExtractOne(entry, targetDirectory, &result) && result == OX_OK;
  }
  return false;
}

bool CMemExtractFiles::ExtractOne(const CFileInfo& entry, const std::wstring& targetDirectory,
                                  uint32_t* result) const {
  const std::wstring target = targetDirectory + OxWideFromPackageText(entry.path);
  const std::wstring directory = IsDirectoryEntry(entry) ? target : ParentDirectoryOf(target);
  uint32_t rc = OxCreateDirectoryTree(directory.c_str());
  if (rc != OX_OK) {
    // A file of the folder's name is the usual cause.
    OxNoteFailure(L"creating the folder", directory.c_str(), rc);
    *result = rc;
    return false;
  }
  if (IsDirectoryEntry(entry)) return true;
  return WriteEntry(entry, target);
}

bool CMemExtractFiles::WriteEntry(const CFileInfo& entry, const std::wstring& targetPath) const {
  if (!start_ || length_ == 0) return false;
  if (targetPath.empty() || IsDirectoryEntry(entry)) return false;
  if (!OxRecordInside(0, entry.offset, entry.size, 0, length_)) return false;
  FILE* stream = nullptr;
  if (OxOpenFileW(&stream, targetPath.c_str(), L"wb") != OX_OK || !stream) {
    NoteWriteFailure(L"creating the file", targetPath);
    return false;
  }
  setvbuf(stream, NULL, _IOFBF, kStreamChunk);
  const uint8_t* bytes = start_ + entry.offset;
  for (uint32_t done = 0; done < entry.size;) {
    size_t chunk = entry.size - done < kStreamChunk ? entry.size - done : kStreamChunk;
    if (fwrite(bytes + done, 1, chunk, stream) != chunk) {
      NoteWriteFailure(L"writing the file", targetPath);
      fclose(stream);
      return false;
    }
    done += uint32_t(chunk);
  }
  // The buffer's last bytes reach the disk only now: a full disk shows
  // itself here. The flush is asked for on its own because Wine's fclose
  // answers 0 even when its final flush failed (Windows answers EOF).
  bool flushed = fflush(stream) == 0;
  if (!flushed) NoteWriteFailure(L"writing the file", targetPath);
  bool closed = fclose(stream) == 0;
  if (flushed && !closed) NoteWriteFailure(L"writing the file", targetPath);
  return flushed && closed;
}

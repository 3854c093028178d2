// Unpacks the package container into a directory: the listing flattens the
// tree into one element per file and per empty directory, the extraction
// creates the directories and writes the files below a target directory.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "package/ox_package_format.h"

// Owns its elements and keeps the order in which they were appended.
using CFileInfoList = std::vector<CFileInfo>;

class CMemExtractFiles {
 public:
  CMemExtractFiles() = default;
  virtual ~CMemExtractFiles() = default;

  // The container range; not owned, never freed here.
  void SetContainer(const uint8_t* start, uint32_t length);
  const uint8_t* ContainerStart() const { return start_; }
  uint32_t ContainerLength() const { return length_; }

  // Appends every file and empty directory in the engine's order: root
  // records from the last stored to the first, each directory depth-first.
  // False for a missing, unsigned or damaged container, and then nothing
  // is appended: a package with any unreadable list is refused whole, so
  // it can never be installed in part.
  bool ListFiles(CFileInfoList* list) const;

  // Appends the elements of one directory (its element carries the
  // absolute offset). False when a list below it is damaged; what was
  // appended before stays.
  bool ListDirectory(CFileInfoList* list, const std::wstring& parentPath, const CFileInfo& directory) const;

  // Extracts every element of the list (packagePath empty) or only the
  // first whose path matches packagePath ignoring case. The target path is
  // targetDirectory followed directly by the element's path, so the target
  // must be an absolute directory path ending with a backslash. False for
  // such a bad target, a name that is not a plain Windows file name (found
  // before anything is written), no matching element, or the first
  // directory or file that cannot be made.
  bool ExtractFiles(const CFileInfoList& list, const std::wstring& packagePath,
                    const std::wstring& targetDirectory) const;

  // Writes one file element to targetPath through a 16 KB stream buffer.
  // False for a directory element, bytes outside the container, or a
  // failed open, write or close.
  bool WriteEntry(const CFileInfo& entry, const std::wstring& targetPath) const;

 private:
  bool ExtractOne(const CFileInfo& entry, const std::wstring& targetDirectory, uint32_t* result) const;

  const uint8_t* start_ = nullptr;
  uint32_t length_ = 0;
};

// An absolute directory path (X:\... or \\server\share\...) ending with a
// backslash: the only targets under which plain concatenation keeps every
// element inside the directory.
bool OxIsExtractionTarget(const std::wstring& directory);

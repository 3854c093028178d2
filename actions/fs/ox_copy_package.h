// Copies whose bytes come straight from the package: one entry to one
// destination, or the entries of a package folder into a destination folder,
// with every rule of OxCopyFileReplace (version, files in use, restart).
#pragma once

#include <windows.h>

#include <stdint.h>

#include <vector>

#include "actions/fs/ox_fs.h"
#include "package/ox_install_plan.h"
#include "package/ox_package_source.h"

// One package entry as a copy source. Its attributes and last-write time are
// those an extracted copy would have had: an archive file written at
// writeTime (the preparation's time).
class OxPackageCopySource : public IOxCopySource {
 public:
  OxPackageCopySource(const IOxPackageSource& package, const CFileInfo& entry, const FILETIME& writeTime)
      : package_(package), entry_(entry), writeTime_(writeTime) {}
  DWORD Attributes() const override;
  // Writes the entry to a temporary file first: the version resource is
  // read from a file.
  uint32_t ReadVersion(OxFileVersion* version) const override;
  // The new file is made in its own folder, so it takes that folder's
  // permissions. A package that checks its bytes only at the end is
  // written under a temporary name beside path and moved into place once
  // the check passed; a failed check leaves nothing behind (ERROR_CRC).
  BOOL CopyTo(const wchar_t* path, BOOL failIfExists) const override;

 private:
  BOOL WriteFileAt(const wchar_t* path, DWORD disposition) const;

  const IOxPackageSource& package_;
  const CFileInfo& entry_;
  FILETIME writeTime_;
};

// Copies the items of a package folder into destination (which must exist,
// ERROR_PATH_NOT_FOUND otherwise) as OxCopyDirectoryTree copies a folder from
// disk: folders first made, files replaced without a version comparison, in
// the items' order (the plan gives a listing's order), the first failure
// ending the copy. The reboot flag is 1 when any file was left
// for the next restart.
uint32_t OxCopyPackageTree(const IOxPackageSource& package, const std::vector<OxTreeItem>& items,
                           const wchar_t* destination, const FILETIME& writeTime,
                           bool* rebootRequired = nullptr);

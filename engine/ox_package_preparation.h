// Preparation's part of the package: the entries read in place from the
// mapped resource, the plan of which entries go into the work directory, and
// the writing of those.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "package/ox_install_plan.h"
#include "package/ox_package_files.h"
#include "package/ox_package_source.h"

class OxPackage2Reader;
class OxPackage2Source;
class OxSystemSha256;

class COxXmlConfigScript;

// Paths folded and compared as the file system compares them: ignoring
// case, by the system's upper-case table.
std::u16string OxFoldPathForCompare(const std::u16string& text);
bool OxSamePackagePath(const std::u16string& a, const std::u16string& b);

// Gives the plan every File step of the expanded script's action lists and
// every other value of their steps.
void OxFeedInstallPlan(const COxXmlConfigScript& script, OxInstallPlan* plan);

class OxPreparedPackage {
 public:
  OxPreparedPackage();
  ~OxPreparedPackage();

  // Maps the package resource of module and lists it (either format, told
  // apart by its bytes). OX_E_FAIL for a missing resource,
  // OX_E_INVALID_DATA for a container that does not list or a damaged
  // second-format index, OX_E_NO_MEMORY.
  uint32_t Open(HMODULE module);
  // Writes the script entry into workDirectory (ending with a backslash);
  // a package without one writes nothing (loading the script then fails).
  // Refuses, before writing anything, a package with any name that is not
  // a plain Windows file name. OX_E_FAIL.
  uint32_t WriteScript(const std::wstring& workDirectory, const wchar_t* scriptPath);
  // Decides from the expanded script and writes every entry the plan keeps
  // on disk. A second-format package is verified whole on the way (every
  // file's SHA-256, in one pass over its payload), so that a damaged
  // download installs nothing. OX_E_FAIL when an entry cannot be written,
  // OX_E_INVALID_DATA for a damaged package.
  uint32_t WriteWorkFiles(const std::wstring& workDirectory, const COxXmlConfigScript& script);

  // For the File steps; null when none writes from the package.
  const OxPackageFiles* Files() const;
  size_t EntryCount() const;
  size_t DirectCount() const;
  // What was wrong with the package (the entry at fault, what, and for a
  // damaged one that it must be downloaded again); empty otherwise.
  const std::wstring& Problem() const { return problem_; }

 private:
  // Writes the entries (by index) below workDirectory; false at the first
  // folder or file that cannot be made.
  bool WriteEntries(const std::wstring& workDirectory, const std::vector<size_t>& indices) const;

  uint32_t VerifyAndWrite(const std::wstring& workDirectory, const std::vector<bool>& keep);
  uint32_t Problem2(int status, const char* what, int64_t entry);

  std::unique_ptr<OxSystemSha256> hasher_;
  std::unique_ptr<OxPackage2Reader> reader2_;
  std::unique_ptr<IOxPackageSource> source_;
  // source_ as the second format's source; null for a first-format package.
  OxPackage2Source* source2_ = nullptr;
  std::wstring problem_;
  std::unique_ptr<OxInstallPlan> plan_;
  OxPackageFiles files_;
  long scriptEntry_ = -1;
};

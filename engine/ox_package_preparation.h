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
    // Maps the package resource of module and lists it. OX_E_FAIL for a
    // missing resource, OX_E_INVALID_DATA for a container that does not list.
    uint32_t Open(HMODULE module);
    // Writes the script entry into workDirectory (ending with a backslash);
    // a package without one writes nothing (loading the script then fails).
    // Refuses, before writing anything, a package with any name that is not
    // a plain Windows file name. OX_E_FAIL.
    uint32_t WriteScript(const std::wstring& workDirectory, const wchar_t* scriptPath);
    // Decides from the expanded script and writes every entry the plan keeps
    // on disk. OX_E_FAIL when one cannot be written.
    uint32_t WriteWorkFiles(const std::wstring& workDirectory, const COxXmlConfigScript& script);

    // For the File steps; null when none writes from the package.
    const OxPackageFiles* Files() const;
    size_t EntryCount() const;
    size_t DirectCount() const;

private:
    // Writes the entries (by index) below workDirectory; false at the first
    // folder or file that cannot be made.
    bool WriteEntries(const std::wstring& workDirectory, const std::vector<size_t>& indices) const;

    std::unique_ptr<OxStoredPackageSource> source_;
    std::unique_ptr<OxInstallPlan> plan_;
    OxPackageFiles files_;
    long scriptEntry_ = -1;
};

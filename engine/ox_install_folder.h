// The install folder a run is told to use, by "/D=" on the command line or by
// the record an earlier install left: what it must be before the script's
// $(InstallDir) may stand for it.
#pragma once

#include <string>

enum class OxInstallFolderProblem {
  kNone,
  kNotAbsolute,    // relative, drive-relative ("C:x"), rooted without a drive ("\x"), or empty
  kBadCharacters,  // < > " | ? * ':' after the drive, control characters
  kNamesVariable,  // "$(": the script would read it as a reference
  kTooLong,        // no room left below it for the product's files
  kProtected,      // a drive or share root, or a folder of the system (the tree delete's refusals)
};

// Checks a folder and gives its normal form: '/' read as '\', "." and ".."
// resolved, no trailing separator. A local path ("C:\...") or a UNC path
// ("\\server\share\...") is accepted when it is none of the problems above.
OxInstallFolderProblem OxCheckInstallFolder(const std::wstring& folder, std::wstring* normal);

// One line for the log and the message box: "is not an absolute path", ...
const wchar_t* OxInstallFolderProblemText(OxInstallFolderProblem problem);

// File-system helpers shared by the actions and the engine: directories, file
// versions, deleting and replacing files that may be in use, tree copies.
//
// Every helper takes UTF-16 paths and answers a result code (0 success, an
// engine code from core/result_codes.h, or the platform's own error number)
// unless its comment says it answers a truth value (1 or 0).
//
// None of them switches file-system redirection; callers that must see the
// native system folders hold a ScopedRedirectionOff around them.
//
// OxCreateDirectoryTree has its own header, support/ox_create_directory_tree.h.
//
// The reboot flag, where a helper takes one, is optional: it receives 1 when
// something could only be scheduled for the next restart, else 0.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <string>

#include "core/result_codes.h"

// A file version: four parts of 16 bits, each held in 32 bits.
struct OxFileVersion {
  uint32_t major;
  uint32_t minor;
  uint32_t build;
  uint32_t revision;
};

// major << 48 | minor << 32 | build << 16 | revision (each part's low 16 bits).
uint64_t OxVersionNumber(const OxFileVersion& version);
OxFileVersion OxVersionFromNumber(uint64_t number);

// Truth value: the path exists and is a directory.
bool OxIsDirectory(const wchar_t* path);

// The version text ("FileVersion" of the string table named by the first
// Translation entry, 0409/04B0 when there is none) parsed into four parts.
// OX_E_INVALID_ARG for a missing path or out argument, OX_E_INVALID_DATA when
// the text does not parse; a failed or empty read never answers 0.
uint32_t OxGetFileVersion(const wchar_t* file, OxFileVersion* version);

// OxParseVersionText: "6.3.0.8", "6, 3, 0, 8" (the rule the packer's check
// shares).
#include "actions/rules/ox_version_text.h"

// -1 when a is lower, 0 when equal, 1 when a is higher.
int OxCompareVersions(uint64_t a, uint64_t b);
int OxCompareVersions(const OxFileVersion& a, const OxFileVersion& b);

// Deletes a file; one in use is moved to a "_@" temporary file (in the
// Windows TEMP folder when it is on the Windows drive, else in the drive's
// root) that is removed at the next restart, or, when even the move fails,
// scheduled for removal in place. A missing file answers 0; a directory
// OX_E_INVALID_ARG.
uint32_t OxDeleteFileOrDefer(const wchar_t* path, bool* rebootRequired = nullptr);

// Removes a directory with everything below it; what is in use is left for
// the next restart. A file path is scheduled for removal at the restart.
// Links (junctions, directory symbolic links) are removed themselves, never
// followed. Refuses (OX_E_INVALID_ARG, nothing removed) drive and share roots
// and the system's own folders: see OxIsProtectedFolder.
uint32_t OxDeleteDirectoryTree(const wchar_t* path, bool* rebootRequired = nullptr);

// Truth value: the path is, or holds, a folder no installer may remove
// whole: a drive or share root, the Windows and system folders (both views),
// both Program Files and their Common Files, ProgramData, the users folder,
// every user profile, application data, the desktops, the Start-menu program
// folders and the public folder. Compared in normal form (full path, any
// case, trailing separators, '/', short names, the \\?\ prefix).
bool OxIsProtectedFolder(const wchar_t* path);

// Copies source over destination. compareVersions true keeps a destination whose
// version is higher than the source's. A destination ".exe" that runs is
// ended first. A destination in use is moved aside ("_@" file, or
// "<dest>_Discard_<n>"), or the new file waits in the discard file and takes
// the destination's place at the next restart (reboot flag 1).
// ERROR_FILE_NOT_FOUND for a missing source, OX_E_INVALID_ARG for empty
// paths or directories, ERROR_FILENAME_EXCED_RANGE when a name it must build
// would not fit.
uint32_t OxCopyFileReplace(const wchar_t* destination, const wchar_t* source, bool compareVersions,
                           bool* rebootRequired = nullptr);

// Where the bytes of a copy come from: a file on disk, or an entry of the
// package written straight to the destination.
class IOxCopySource {
 public:
  virtual ~IOxCopySource() = default;
  // The source's attributes, INVALID_FILE_ATTRIBUTES when there is none.
  virtual DWORD Attributes() const = 0;
  // As OxGetFileVersion on the source.
  virtual uint32_t ReadVersion(OxFileVersion* version) const = 0;
  // Writes the source's bytes to path as CopyFileW(source, path,
  // failIfExists) does: the new file has the source's content, attributes
  // and last-write time; no half-written file stays. FALSE with the
  // platform's error in GetLastError.
  virtual BOOL CopyTo(const wchar_t* path, BOOL failIfExists) const = 0;
};

// OxCopyFileReplace with the bytes from source.
uint32_t OxCopyFileReplaceFrom(const wchar_t* destination, const IOxCopySource& source, bool compareVersions,
                               bool* rebootRequired = nullptr);

// Copies every file and folder below source into destination, which must
// exist (ERROR_PATH_NOT_FOUND otherwise). No version comparison. The first
// failure ends the copy. The reboot flag is 1 when any file was left for the
// next restart.
// Refuses (OX_E_INVALID_ARG) a source that is a drive or share root or a
// protected folder (OxIsProtectedFolder), and one that is or holds the
// destination, as written or where the two lead.
uint32_t OxCopyDirectoryTree(const wchar_t* source, const wchar_t* destination,
                             bool* rebootRequired = nullptr);

// The refusals of OxCopyDirectoryTree alone, for a caller that must decide
// before it makes the destination: 0 when the copy may go ahead.
uint32_t OxCheckTreeCopy(const wchar_t* source, const wchar_t* destination);

// ---- test seam -------------------------------------------------------------
// The platform calls that Wine cannot drive into every case: a "_@" temporary
// file that cannot be made, and links (Wine makes no junctions), which a test
// reports through the directory listing. Tests swap a set in and restore the
// default (OxFsDefaultPlatform()) after; the real calls are the default.
struct OxFsPlatform {
  UINT(WINAPI* getTempFileName)(LPCWSTR directory, LPCWSTR prefix, UINT unique, LPWSTR name);
  HANDLE(WINAPI* findFirstFile)(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
  BOOL(WINAPI* findNextFile)(HANDLE find, LPWIN32_FIND_DATAW data);
  BOOL(WINAPI* removeDirectory)(LPCWSTR path);
  // Attributes of each folder on the way to a tree delete's target (Wine
  // reports no reparse points).
  DWORD(WINAPI* getFileAttributes)(LPCWSTR path);
  // Where a folder really leads (GetFinalPathNameByHandleW of an open handle);
  // empty when unknown.
  std::wstring (*finalPath)(const wchar_t* path);
  // The folders OxCreateDirectoryTree makes (a share cannot be reached
  // under Wine).
  BOOL(WINAPI* createDirectory)(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
};
const OxFsPlatform& OxFsDefaultPlatform();
void OxFsSetPlatform(const OxFsPlatform& platform);

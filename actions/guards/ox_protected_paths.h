// Which folders a tree delete or a tree copy must not take whole. The
// decision is a pure function over path texts, with no platform call: the
// engine fills the set from the running system (OxIsProtectedFolder in
// actions/fs/ox_fs.h), a checker without Windows at hand uses the typical
// layout below.
#pragma once

#include <string>
#include <vector>

// The folders to keep, each in normal form (OxNormalFolderPath).
struct OxProtectedFolderSet {
  // Refused, and so is every folder that holds one of them.
  std::vector<std::wstring> folders;
  // Refused with every folder below them (the Windows directory).
  std::vector<std::wstring> subtrees;
  // Strictly below these a folder is a product's own again, even inside a
  // subtree (the temporary folders: the Windows TEMP holds work folders).
  std::vector<std::wstring> ownBelow;
  // Folders whose direct children are profiles (the users folder): each
  // child, and each of its known folders (OxProfileKnownFolders), is refused.
  std::vector<std::wstring> profileRoots;
};

// The known folders of a profile, relative to it and in lower case: a null-
// ended list of the folders the system and other programs keep their data
// in (Vista and later layouts, and the older one that still appears in
// upgraded profiles).
extern const wchar_t* const OxProfileKnownFolders[];

// The comparable form of a folder path: '/' read as '\', the Win32 prefixes
// (\\?\, \??\, \\.\ and their UNC\ forms) removed, '.' and '..' parts
// resolved, repeated separators read as one, no trailing separator (a drive
// root keeps its own, "c:\"), lower case. Empty when the text does not name
// a folder on a drive or a share: an empty text, a relative path, a device
// or volume path (\\.\PhysicalDrive0, \\?\Volume{...}\).
std::wstring OxNormalFolderPath(const std::wstring& path);

// Truth value: a normal path (OxNormalFolderPath) that must not be removed
// or copied whole: empty, a drive or share root, or protected by the set.
bool OxFolderIsProtected(const std::wstring& normal, const OxProtectedFolderSet& set);

// Truth value: normal path outer holds normal path inner (inner is below it).
bool OxFolderHolds(const std::wstring& outer, const std::wstring& inner);

// Adds a folder (any form; normalised here, ignored when empty) to a list of
// the set.
void OxAddProtectedFolder(std::vector<std::wstring>* list, const std::wstring& path);

// The set for a typical installation of Windows on C: (C:\Windows, both
// Program Files, C:\ProgramData, C:\Users and the Windows TEMP), for checks
// made where no Windows runs.
OxProtectedFolderSet OxTypicalProtectedFolders();

// The life of a work directory beyond its creation: the owner file that marks
// it as a live run's, the removal of directories that killed runs left
// behind, and a removal that reaches paths longer than MAX_PATH.
#pragma once

#include <windows.h>

#include <string>

// The file every work directory holds while its run lives; the run keeps it
// open without sharing, so nobody can delete it until the run has ended.
constexpr wchar_t OX_WORK_OWNER_FILE[] = L"OxKeyPackage.owner";

// Creates the owner file in directory (ending with a backslash) and answers
// its handle, or INVALID_HANDLE_VALUE with the platform's error set.
HANDLE OxClaimWorkDirectory(const std::wstring& directory);

// Removes, in parent (ending with a backslash), every directory named
// prefix + "*" that a run left behind: one whose owner file exists and can
// be deleted (its run has ended). A directory without an owner file (a run
// that is just starting, an older engine's) and one whose file is held open
// (a live run) stay; links are never followed. For an elevated process only
// directories owned by the administrators, the system or the owner this
// process gives its own objects count: a standard user's directory of that
// name is not this engine's. Answers how many went.
// ownedLikeOurs is the owner question (null: the real one), so that a test
// can answer as Windows does where Wine reports the Unix user as the owner of
// every file and an owner of its own choosing for the token.
using OxOwnerQuestion = bool (*)(const std::wstring& directory);
bool OxOwnedLikeOurs(const std::wstring& directory);
int OxRemoveStaleWorkDirectories(const std::wstring& parent, const wchar_t* prefix,
                                 OxOwnerQuestion ownedLikeOurs = OxOwnedLikeOurs);

// Removes the tree at path whatever the length of the paths inside it
// (through "\\?\" names), without following links: a junction or symbolic
// link goes as itself. True when nothing is left.
bool OxRemoveTreeAnyLength(const std::wstring& path);

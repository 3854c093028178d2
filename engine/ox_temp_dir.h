// Where a run puts its work directory and the uninstall copy, and how both get
// names nobody else is using.
#pragma once

#include <stdint.h>

#include <string>

// The temporary directory, ending with a backslash: the user's TEMP, its long
// form, the Windows "Temp" folder, the common application-data folder, then
// the Windows folder itself. A candidate that does not exist, or whose path
// the ANSI code page cannot hold (the script path and srcroot pass through
// it), is skipped. False when none is left.
bool OxChooseTempDirectory(std::wstring* out);

// True when the text survives a round trip through the ANSI code page.
bool OxFitsAnsiCodePage(const std::wstring& text);

// Pseudo-random numbers for the "%08X" part of fresh names. Two processes
// started in the same second draw the same numbers, so a drawn name is only a
// proposal: the creation of the file or directory decides.
class COxNameDrawer {
 public:
  explicit COxNameDrawer(uint32_t seed) : state_(seed) {}
  uint32_t Next();

 private:
  uint32_t state_;
};

// The process's drawer, seeded once with the time of its first use; safe to
// use from any thread.
uint32_t OxDrawProcessNumber();

// How often a name is drawn again because it exists before giving up.
constexpr int OX_FRESH_NAME_ATTEMPTS = 64;

// Creates parent + prefix + "%08X" + "\" with numbers from drawer (nullptr:
// the process's) until a directory of that name did not exist before; parent
// ends with a backslash and must exist. created receives the new directory
// (with its backslash). Answers 0, or the error of the last CreateDirectoryW.
uint32_t OxCreateFreshDirectory(const std::wstring& parent, const wchar_t* prefix,
                                COxNameDrawer* drawer, std::wstring* created);

// Copies source to parent + prefix + "%08X" + suffix, drawing again while the
// name exists, so that nothing already there (a copy that still runs) is
// overwritten. copy receives the path. Answers 0 or the error of CopyFileW.
uint32_t OxCopyToFreshName(const std::wstring& source, const std::wstring& parent,
                           const wchar_t* prefix, const wchar_t* suffix,
                           COxNameDrawer* drawer, std::wstring* copy);

// Where a run puts its work directory and the uninstall copy, and how both get
// names nobody else is using.
#pragma once

#include <stdint.h>
#include <windows.h>

#include <string>

// The temporary directory, ending with a backslash: the user's TEMP, its long
// form, the Windows "Temp" folder, the common application-data folder, then
// the Windows folder itself. A candidate that does not exist, or whose path
// the ANSI code page cannot hold (the script path and srcroot pass through
// it), is skipped. False when none is left.
bool OxChooseTempDirectory(std::wstring* out);

// True when the text survives a round trip through the ANSI code page. Where
// that is UTF-8 (Windows' beta option, code page 65001) every text of whole
// characters does: Windows refuses the no-best-fit question for it.
bool OxFitsAnsiCodePage(const std::wstring& text);

// The same question for a given code page through the given conversion call
// (WideCharToMultiByte), so that a test can answer as Windows does where
// Wine answers otherwise.
using OxWideToBytesFn = int(WINAPI*)(UINT codePage, DWORD flags, LPCWCH text, int units, LPSTR bytes,
                                     int capacity, LPCCH defaultChar, LPBOOL usedDefault);
bool OxFitsCodePage(const std::wstring& text, UINT codePage, OxWideToBytesFn convert);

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

// The system's random generators: BCryptGenRandom, and RtlGenRandom
// (advapi32's SystemFunction036) where bcrypt is absent. Either may be null.
struct OxRandomCalls {
  long(__stdcall* bcryptGenRandom)(void* algorithm, unsigned char* buffer, unsigned long length,
                                   unsigned long flags);
  unsigned char(__stdcall* rtlGenRandom)(void* buffer, unsigned long length);
};
OxRandomCalls OxRealRandomCalls();

// Four bytes from the first generator that answers; false when neither does.
bool OxSystemRandom(const OxRandomCalls& calls, uint32_t* number);

// The number of a fresh name: from the system's random generator, so that
// nobody can predict the name of a work directory and plant files or a
// directory of that name before the run. Only where the system has no
// generator, from a drawer seeded with the time, the process and the tick
// count. Safe to use from any thread.
uint32_t OxDrawProcessNumber();

// The two creating calls, so that a test can see the descriptor they are
// given where the file system keeps none to read back (Wine keeps only the
// Unix permission bits of a new directory).
struct OxCreateCalls {
  BOOL(WINAPI* createDirectory)(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
  HANDLE(WINAPI* createFile)
  (LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
   HANDLE templateFile);
};
const OxCreateCalls& OxRealCreateCalls();

// How often a name is drawn again because it exists before giving up.
constexpr int OX_FRESH_NAME_ATTEMPTS = 64;

// Creates parent + prefix + "%08X" + "\" with numbers from drawer (nullptr:
// the process's) until a directory of that name did not exist before; parent
// ends with a backslash and must exist. created receives the new directory
// (with its backslash). The directory gets the run's private descriptor
// (engine/ox_private_security.h). Answers 0, or the error of the last
// CreateDirectoryW.
uint32_t OxCreateFreshDirectory(const std::wstring& parent, const wchar_t* prefix, COxNameDrawer* drawer,
                                std::wstring* created, const OxCreateCalls& calls = OxRealCreateCalls());

// Copies source to parent + prefix + "%08X" + suffix, drawing again while the
// name exists, so that nothing already there (a copy that still runs) is
// overwritten. The copy is created with the run's private descriptor and
// written from this process, so nobody else can open it between its creation
// and its start. copy receives the path. Answers 0 or the platform's error.
uint32_t OxCopyToFreshName(const std::wstring& source, const std::wstring& parent, const wchar_t* prefix,
                           const wchar_t* suffix, COxNameDrawer* drawer, std::wstring* copy,
                           const OxCreateCalls& calls = OxRealCreateCalls());

#include "engine/ox_command_line.h"

#include <wchar.h>

#include "support/ox_common.h"

namespace {

const wchar_t kUninstallerName[] = L"uninstall.exe";
const wchar_t kLogSwitch[] = L"/LOG";

// Besides our own, the silent switches administrators type out of habit
// from other installers: MSI's "/quiet" and "/qn", Inno's "/VERYSILENT".
bool IsSilentSwitch(const wchar_t* arg) {
  static const wchar_t* const kSilent[] = {L"/SILENT", L"/S", L"-S", L"/quiet", L"/qn", L"/VERYSILENT"};
  for (const wchar_t* known : kSilent) {
    if (OxStrICmpW(arg, known) == 0) return true;
  }
  return false;
}

// MSI's verbose log switch, followed by the path: the same as "/LOG path".
bool IsLogSwitch(const wchar_t* arg) {
  return OxStrICmpW(arg, kLogSwitch) == 0 || OxStrICmpW(arg, L"/l*v") == 0;
}

// Accepted and without effect: the engine never restarts the machine; exit
// code 3010 tells the caller that a restart is needed.
bool IsNoRestartSwitch(const wchar_t* arg) { return OxStrICmpW(arg, L"/norestart") == 0; }

// "/D=path" (NSIS) or "/DIR=path" (Inno): the path part; nullptr otherwise.
const wchar_t* InstallDirInSwitch(const wchar_t* arg) {
  for (const wchar_t* prefix : {L"/D=", L"/DIR="}) {
    const size_t n = wcslen(prefix);
    if (wcslen(arg) < n) continue;
    wchar_t head[8] = {};
    OxStrCopyW(head, n + 1, arg);
    if (OxStrICmpW(head, prefix) == 0) return arg + n;
  }
  return nullptr;
}

// A path never holds a quote: the ones left over from the splitting of the
// command line (/D="C:\X\" gives C:\X") go.
std::wstring WithoutQuotes(const wchar_t* text) {
  std::wstring kept;
  for (; *text; ++text) {
    if (*text != L'"') kept += *text;
  }
  return kept;
}

// "/LOG=path": answers the path part; nullptr when arg is not that form.
const wchar_t* LogPathInSwitch(const wchar_t* arg) {
  const size_t n = wcslen(kLogSwitch);
  if (wcslen(arg) <= n || arg[n] != L'=') return nullptr;
  wchar_t head[8] = {};
  OxStrCopyW(head, n + 1, arg);
  return OxStrICmpW(head, kLogSwitch) == 0 ? arg + n + 1 : nullptr;
}

// A switch of this program: "/LOG" followed by one names no path.
bool IsSwitch(const wchar_t* arg) {
  static const wchar_t* const kSwitches[] = {L"/UNINSTALL", L"/UNINSTALL_COPY", L"/REPAIR", L"/UPGRADE"};
  if (IsSilentSwitch(arg) || LogPathInSwitch(arg) || IsLogSwitch(arg) || IsNoRestartSwitch(arg) ||
      InstallDirInSwitch(arg)) {
    return true;
  }
  for (const wchar_t* known : kSwitches) {
    if (OxStrICmpW(arg, known) == 0) return true;
  }
  return false;
}

}  // namespace

bool OxIsOwnSwitch(const wchar_t* arg) { return arg && IsSwitch(arg); }

OxCommandLineChoice OxParseCommandLine(int argc, wchar_t** argv, const wchar_t* modulePath) {
  OxCommandLineChoice choice;
  for (int i = 1; i < argc; ++i) {
    const wchar_t* arg = argv[i];
    if (IsSilentSwitch(arg)) {
      choice.silent = true;
    } else if (const wchar_t* path = LogPathInSwitch(arg)) {
      choice.logPath = path;
    } else if (IsLogSwitch(arg)) {
      // "/LOG /S" is a log switch without its path, not a log named "/S".
      if (i + 1 < argc && !IsSwitch(argv[i + 1])) choice.logPath = argv[++i];
    } else if (IsNoRestartSwitch(arg)) {
      continue;
    } else if (const wchar_t* dir = InstallDirInSwitch(arg)) {
      choice.installDirGiven = true;
      choice.installDir = WithoutQuotes(dir);
      while (i + 1 < argc && argv[i + 1][0] != L'/' && !IsSwitch(argv[i + 1])) {
        choice.installDir += L' ';
        choice.installDir += WithoutQuotes(argv[++i]);
      }
    } else if (choice.mode != OX_MODE_PARSING) {
      continue;  // the first mode switch wins
    } else if (OxStrICmpW(arg, L"/UNINSTALL") == 0) {
      choice.mode = OX_MODE_UNINSTALL;
    } else if (OxStrICmpW(arg, L"/UNINSTALL_COPY") == 0) {
      choice.mode = OX_MODE_UNINSTALL;
      choice.uninstallCopy = true;
    } else if (OxStrICmpW(arg, L"/REPAIR") == 0) {
      choice.mode = OX_MODE_REPAIR;
    } else if (OxStrICmpW(arg, L"/UPGRADE") == 0) {
      choice.mode = OX_MODE_UPGRADE;
    }
  }
  if (choice.mode != OX_MODE_PARSING) {
    choice.recordMode = choice.mode;
    return choice;
  }

  // No mode switch: the running file's name decides. The setup record keeps
  // mode 2 when the path has no backslash to take a name from.
  choice.mode = OX_MODE_INSTALL;
  choice.recordMode = OX_MODE_UPGRADE;
  const wchar_t* slash = modulePath ? wcsrchr(modulePath, L'\\') : nullptr;
  if (!slash) return choice;
  wchar_t name[260] = {};
  OxStrCopyW(name, 260, slash + 1);
  OxStrLowerW(name, 260);
  if (wcsstr(name, kUninstallerName)) {
    choice.mode = OX_MODE_UNINSTALLER_FILE;
    choice.recordMode = OX_MODE_UNINSTALLER_FILE;
    choice.selfRemovalAllowed = false;
  } else {
    choice.recordMode = OX_MODE_INSTALL;
  }
  return choice;
}

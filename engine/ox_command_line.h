// How the command line chooses what a run does. A pure function of the
// arguments and the running file's path, so every rule can be tested without
// starting the program under another name.
#pragma once

#include <stdint.h>

#include <string>

enum OxRunMode : int32_t {
  OX_MODE_PARSING = -1,
  OX_MODE_INSTALL = 0,
  OX_MODE_REPAIR = 1,
  OX_MODE_UPGRADE = 2,
  OX_MODE_UNINSTALLER_FILE = 3,  // started as the installed uninstaller: hand over to a copy
  OX_MODE_UNINSTALL = 4,
};

// Whether a run of this mode with (or without) a silent switch is silent:
// install, uninstall and the installed uninstaller's hand-over honour the
// switch; repair and upgrade show their dialog regardless.
constexpr bool OxIsSilentRun(OxRunMode mode, bool silentSwitch) {
  return silentSwitch &&
         (mode == OX_MODE_INSTALL || mode == OX_MODE_UNINSTALLER_FILE || mode == OX_MODE_UNINSTALL);
}

struct OxCommandLineChoice {
  OxRunMode mode = OX_MODE_PARSING;   // the run context's mode
  OxRunMode recordMode = OX_MODE_PARSING;  // the setup record's run mode (2 for a path without backslash)
  uint32_t silent = 0;
  uint32_t uninstallCopy = 0;
  uint32_t selfRemovalAllowed = 1;
  // Beyond the run modes: "/LOG=path" or "/LOG path", also written "/l*v path"
  // (any position, selects no mode); nullptr when not given.
  const wchar_t* logPath = nullptr;
  // "/D=path" or "/DIR=path": the install folder of this run as typed, not
  // yet checked (quotes are removed). "/D=C:\My App" typed without quotes
  // reaches the program as two arguments: the words after the switch that
  // are no switch of ours belong to the path and are joined with one blank.
  bool installDirGiven = false;
  std::wstring installDir;
};

// True for every switch this program reads (modes, silent, log, folder,
// /norestart), in any letter case; "/LOG=path" and "/D=path" count.
bool OxIsOwnSwitch(const wchar_t* arg);

// argv as CommandLineToArgvW gives it (argv[0] is the program); modulePath is
// the running file's full path. logPath points into argv.
OxCommandLineChoice OxParseCommandLine(int argc, wchar_t** argv, const wchar_t* modulePath);

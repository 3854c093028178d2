// How the command line chooses what a run does. A pure function of the
// arguments and the running file's path, so every rule can be tested without
// starting the program under another name.
#pragma once

#include <stdint.h>

#include <string>

#include "script/ox_run_mode.h"

struct OxCommandLineChoice {
  OxRunMode mode = OX_MODE_PARSING;        // the run context's mode
  OxRunMode recordMode = OX_MODE_PARSING;  // the setup record's run mode (2 for a path without backslash)
  bool silent = false;
  bool uninstallCopy = false;
  bool selfRemovalAllowed = true;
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

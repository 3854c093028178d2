// The build-time check of a setup script: what the engine would refuse or
// silently skip on the user's machine, reported with file, line and column
// in the compilers' form. The rules come from the engine's own tables
// (script/ox_script_schema.h, actions/rules/), built natively.
#pragma once

#include <string>
#include <vector>

struct OxCheckMessage {
  int line = 0;  // 0: the message is about the file as a whole
  int column = 0;
  bool error = true;
  std::string file;  // empty: the script
  std::string text;
};

// The files and folders of the package, as paths relative to its root with
// '\' between parts (the form the engine extracts them in).
struct OxPackageListing {
  std::vector<std::string> files;
  std::vector<std::string> folders;
};

struct OxCheckResult {
  std::vector<OxCheckMessage> messages;
  int Errors() const;
  int Warnings() const;
};

// Checks the script's bytes. listing null: a script on its own, whose
// sources are not looked for. scriptEntry: the script's own path in the
// listing ("PackageFiles\SetupScript.xml"), which counts as used.
OxCheckResult OxCheckScript(const std::string& bytes, const OxPackageListing* listing,
                            const std::string& scriptEntry);

// The closest of candidates to word: the same in other letter case, or at
// most two edits away; empty when none is close.
std::string OxClosestName(const std::string& word, const std::vector<std::string>& candidates);

// oxpack check, and the same check as the first step of pack and build:
// the messages go to stderr in the compilers' form, one a line.
#include <stdio.h>

#include "tools/oxpack/oxpack_commands.h"
#include "tools/oxpack/script_check.h"
#include "tools/oxpack/tool_platform.h"

namespace {

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The tree as the engine extracts it: relative names with '\' between parts.
bool ListTree(const std::string& path, const std::string& relative, uint32_t depth,
              OxPackageListing* listing) {
  if (depth > OX_PACKAGE_MAX_DEPTH) return false;
  std::vector<OxToolDirectoryItem> items;
  std::string error;
  if (!OxToolReadDirectory(path, &items, &error)) {
    OxpackError(error);
    return false;
  }
  for (const OxToolDirectoryItem& item : items) {
    std::string name = relative.empty() ? item.name : relative + "\\" + item.name;
    if (item.kind == OxToolDirectoryItem::kDirectory) {
      listing->folders.push_back(name);
      if (!ListTree(path + OxToolSeparator() + item.name, name, depth + 1, listing)) return false;
    } else if (item.kind == OxToolDirectoryItem::kFile) {
      listing->files.push_back(name);
    }
  }
  return true;
}

// The script of a package root, found as Windows finds it (letter case aside).
bool FindScript(const OxPackageListing& listing, std::string* entry) {
  for (const std::string& file : listing.files) {
    if (EqualIgnoringAsciiCase(file, "PackageFiles\\SetupScript.xml")) {
      *entry = file;
      return true;
    }
  }
  return false;
}

// The system's own separator, so a Windows editor opens what it is given.
std::string Joined(const std::string& root, const std::string& relative) {
  std::string path = relative;
  for (char& c : path)
    if (c == '\\' || c == '/') c = OxToolSeparator();
  if (root.empty() || root == ".") return path;
  std::string head = root;
  while (head.size() > 1 && (head.back() == '/' || head.back() == '\\')) head.pop_back();
  return head + OxToolSeparator() + path;
}

void Print(const std::string& file, const OxCheckMessage& message, bool asError) {
  std::string line = file;
  if (message.line > 0) line += ":" + std::to_string(message.line) + ":" + std::to_string(message.column);
  line += asError ? ": error: " : ": warning: ";
  line += message.text + "\n";
  fputs(line.c_str(), stderr);
}

}  // namespace

int OxpackCheckPath(const std::string& path, bool werror, bool requireScript) {
  std::string bytes;
  OxPackageListing listing;
  std::string scriptEntry;
  std::string scriptFile;
  const bool folder = OxToolIsDirectory(path);
  if (folder) {
    if (!ListTree(path, "", 0, &listing)) return OXPACK_FAILED;
    if (!FindScript(listing, &scriptEntry)) {
      if (!requireScript) return OXPACK_OK;
      fprintf(stderr, "%s: error: no PackageFiles/SetupScript.xml: the engine needs one to install\n",
              path.c_str());
      return OXPACK_FAILED;
    }
    scriptFile = Joined(path, scriptEntry);
  } else {
    scriptFile = path;
  }
  std::string nativeScript = path;
  if (folder) {
    std::string relative = scriptEntry;
    for (char& c : relative)
      if (c == '\\') c = OxToolSeparator();
    nativeScript = path + OxToolSeparator() + relative;
  }
  if (!OxpackReadFile(nativeScript, &bytes)) return OXPACK_FAILED;
  OxCheckResult result = OxCheckScript(bytes, folder ? &listing : nullptr, scriptEntry);
  for (const OxCheckMessage& message : result.messages) {
    std::string file = message.file.empty() ? scriptFile : Joined(path, message.file);
    Print(file, message, message.error || werror);
  }
  int errors = result.Errors() + (werror ? result.Warnings() : 0);
  if (errors > 0 || result.Warnings() > 0) {
    fprintf(stderr, "oxpack: %s: %d error(s), %d warning(s)\n", scriptFile.c_str(), result.Errors(),
            result.Warnings());
  }
  return errors > 0 ? OXPACK_FAILED : OXPACK_OK;
}

bool OxpackCheckBeforePacking(const OxpackOptions& options, const std::string& root) {
  if (options.Has("no-check")) return true;
  if (OxpackCheckPath(root, options.Has("werror"), false) == OXPACK_OK) return true;
  OxpackError("the script has errors: nothing is written (--no-check packs it anyway)");
  return false;
}

int OxpackCheck(const std::vector<std::string>& words) {
  OxpackOptions options(words, {}, "check", {"werror"});
  if (!options.Ok()) return OXPACK_USAGE;
  if (options.Plain().size() != 1) {
    OxpackError("check: usage: oxpack check PATH [--werror]");
    return OXPACK_USAGE;
  }
  const std::string path = options.Plain()[0];
  if (!OxToolIsDirectory(path)) {
    uint64_t size = 0;
    if (!OxToolFileSize(path, &size)) {
      OxpackError(path + ": no such file or folder");
      return OXPACK_FAILED;
    }
  }
  return OxpackCheckPath(path, options.Has("werror"), true);
}

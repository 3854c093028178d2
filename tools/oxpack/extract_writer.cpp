#include <set>

#include "tools/oxpack/oxpack_commands.h"
#include "tools/oxpack/tool_platform.h"
#include "tools/oxpack/tool_text.h"

bool OxpackMakeDirectories(const std::string& path) {
  if (OxToolIsDirectory(path)) return true;
  for (size_t at = path.find_first_of("/\\", 1); at != std::string::npos;
       at = path.find_first_of("/\\", at + 1)) {
    std::string prefix = path.substr(0, at);
    if (prefix.back() != ':' && prefix.back() != '/' && prefix.back() != '\\') OxToolMakeDirectory(prefix);
  }
  OxToolMakeDirectory(path);
  return OxToolIsDirectory(path);
}

bool OxpackPathInside(const std::string& inner, const std::string& outer) {
  const bool foldCase = OxToolSeparator() == '\\';
  auto same = [foldCase](char a, char b) {
    if (foldCase) {
      a = (a >= 'A' && a <= 'Z') ? char(a - 'A' + 'a') : a;
      b = (b >= 'A' && b <= 'Z') ? char(b - 'A' + 'a') : b;
    }
    return a == b;
  };
  std::string base = outer;
  while (base.size() > 1 && base.back() == OxToolSeparator()) base.pop_back();
  if (base.empty() || inner.size() < base.size()) return false;
  for (size_t i = 0; i < base.size(); ++i)
    if (!same(inner[i], base[i])) return false;
  return inner.size() == base.size() || inner[base.size()] == OxToolSeparator();
}

bool OxpackTargetFreeOfLinks(const std::string& target, const std::vector<std::u16string>& paths) {
  // Nothing is written through a link inside the target: an existing link
  // there would carry the write to wherever it points. The target itself
  // is the user's choice. A component that exists must also resolve to a
  // place inside the target: Wine shows a Unix link to a Windows program
  // as what it names.
  const std::string targetReal = OxToolRealPath(target);
  std::set<std::string> checked;
  for (const std::u16string& path : paths) {
    std::string at = target;
    const std::string relative = OxUtf16ToUtf8(path);
    size_t start = 0;
    while (start < relative.size()) {
      size_t end = relative.find('\\', start);
      if (end == std::string::npos) end = relative.size();
      if (end > start) {
        at += OxToolSeparator() + relative.substr(start, end - start);
        if (checked.insert(at).second) {
          const std::string real = targetReal.empty() ? std::string() : OxToolRealPath(at);
          if (OxToolIsLink(at) || (!real.empty() && !OxpackPathInside(real, targetReal))) {
            OxpackError(at +
                        " is a link; oxpack does not write through it, so nothing "
                        "was extracted");
            return false;
          }
        }
      }
      start = end + 1;
    }
  }
  return true;
}

bool OxpackRefuseUnsafeEntry(const std::string& path, const std::u16string& entryPath) {
  OxpackError(path + ": " + OxUtf16ToUtf8(entryPath) +
              ": a name on this path is not a plain Windows file name; nothing was "
              "extracted");
  return false;
}

bool OxpackPrepareTarget(const std::string& target, const std::vector<std::u16string>& paths) {
  if (!OxpackTargetFreeOfLinks(target, paths)) return false;
  if (!OxpackMakeDirectories(target)) {
    OxpackError(target + ": cannot create the directory");
    return false;
  }
  return true;
}

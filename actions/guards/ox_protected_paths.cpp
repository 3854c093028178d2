// The protected-folder decision: normal forms and comparisons only.
#include "actions/guards/ox_protected_paths.h"

#include <cwctype>

namespace {

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wstring(prefix).size(), prefix) == 0;
}

bool isLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

wchar_t lower(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c - L'A' + L'a');
  if (c < 0x80) return c;
  return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

// Splits at '\', dropping empty parts and '.', applying '..' (never above
// the root the caller keeps apart).
std::vector<std::wstring> partsOf(const std::wstring& rest) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(L'\\', start);
    if (end == std::wstring::npos) end = rest.size();
    std::wstring part = rest.substr(start, end - start);
    // Windows drops trailing dots and blanks of a name ("Windows." is
    // "Windows"); a part of dots only is "." or "..".
    while (!part.empty() && (part.back() == L' ' || part.back() == L'.') &&
           part.find_first_not_of(L'.') != std::wstring::npos)
      part.pop_back();
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part.find_first_not_of(L'.') != std::wstring::npos) {
      parts.push_back(part);
    }
    start = end + 1;
  }
  return parts;
}

bool holds(const std::wstring& outer, const std::wstring& inner) {
  if (inner.size() <= outer.size() || inner.compare(0, outer.size(), outer) != 0) return false;
  return outer.back() == L'\\' || inner[outer.size()] == L'\\';
}

bool isRoot(const std::wstring& normal) {
  if (normal.size() == 3 && normal[1] == L':') return true;
  if (!startsWith(normal, L"\\\\")) return false;
  size_t server = normal.find(L'\\', 2);
  if (server == std::wstring::npos) return true;
  return normal.find(L'\\', server + 1) == std::wstring::npos;
}

}  // namespace

const wchar_t* const OxProfileKnownFolders[] = {
    L"desktop",
    L"documents",
    L"downloads",
    L"pictures",
    L"music",
    L"videos",
    L"favorites",
    L"links",
    L"saved games",
    L"searches",
    L"contacts",
    L"templates",
    L"appdata",
    L"appdata\\local",
    L"appdata\\locallow",
    L"appdata\\roaming",
    L"appdata\\local\\temp",
    L"appdata\\local\\microsoft",
    L"appdata\\roaming\\microsoft",
    L"appdata\\roaming\\microsoft\\windows\\start menu",
    L"appdata\\roaming\\microsoft\\windows\\start menu\\programs",
    L"appdata\\roaming\\microsoft\\windows\\start menu\\programs\\startup",
    // The older layout (C:\Documents and Settings\<user>).
    L"my documents",
    L"application data",
    L"local settings",
    L"local settings\\application data",
    L"local settings\\temp",
    L"start menu",
    L"start menu\\programs",
    L"start menu\\programs\\startup",
    nullptr,
};

std::wstring OxNormalFolderPath(const std::wstring& path) {
  std::wstring text;
  text.reserve(path.size());
  for (wchar_t c : path) text += (c == L'/') ? L'\\' : c;

  // The Win32 prefixes: \\?\ and \??\ (no parsing), \\.\ (the device
  // namespace), each also with UNC\ for a share.
  bool hadPrefix = false;
  if (startsWith(text, L"\\\\?\\") || startsWith(text, L"\\??\\") || startsWith(text, L"\\\\.\\")) {
    text = text.substr(4);
    hadPrefix = true;
    std::wstring head = text.substr(0, 4);
    for (wchar_t& c : head) c = lower(c);
    if (head == L"unc\\") text = L"\\\\" + text.substr(4);
  }

  std::wstring root;
  std::wstring rest;
  if (text.size() >= 2 && isLetter(text[0]) && text[1] == L':') {
    // "C:" alone or "C:name" is relative to the drive's current folder:
    // only the drive itself is readable from it, and that is a root.
    if (text.size() > 2 && text[2] != L'\\') return std::wstring();
    root = text.substr(0, 2) + L"\\";
    rest = text.size() > 3 ? text.substr(3) : std::wstring();
  } else if (startsWith(text, L"\\\\") && !hadPrefix) {
    // \\server\share\...: the server and share are the root.
    std::vector<std::wstring> parts = partsOf(text.substr(2));
    if (parts.empty()) return std::wstring();
    std::wstring normal = L"\\\\" + parts[0];
    for (size_t i = 1; i < parts.size(); ++i) normal += L"\\" + parts[i];
    for (wchar_t& c : normal) c = lower(c);
    return normal;
  } else if (startsWith(text, L"\\\\") && hadPrefix) {
    // Came from a UNC\ prefix.
    return OxNormalFolderPath(text);
  } else {
    // Relative, rooted at the current drive ("\Cache"), or a device.
    return std::wstring();
  }

  std::wstring normal = root;
  std::vector<std::wstring> parts = partsOf(rest);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) normal += L'\\';
    normal += parts[i];
  }
  for (wchar_t& c : normal) c = lower(c);
  return normal;
}

bool OxFolderHolds(const std::wstring& outer, const std::wstring& inner) {
  return !outer.empty() && holds(outer, inner);
}

void OxAddProtectedFolder(std::vector<std::wstring>* list, const std::wstring& path) {
  std::wstring normal = OxNormalFolderPath(path);
  if (!normal.empty()) list->push_back(normal);
}

bool OxFolderIsProtected(const std::wstring& normal, const OxProtectedFolderSet& set) {
  if (normal.empty() || isRoot(normal)) return true;
  for (const std::wstring& folder : set.folders) {
    if (normal == folder || holds(normal, folder)) return true;
  }
  bool ownBelow = false;
  for (const std::wstring& folder : set.ownBelow) {
    if (holds(folder, normal)) ownBelow = true;
  }
  for (const std::wstring& folder : set.subtrees) {
    if (normal == folder || holds(normal, folder) || (!ownBelow && holds(folder, normal))) return true;
  }
  for (const std::wstring& users : set.profileRoots) {
    if (normal == users || holds(normal, users)) return true;
    if (!holds(users, normal)) continue;
    // <users>\<profile>[\<known folder>]
    std::wstring inside = normal.substr(users.size() + (users.back() == L'\\' ? 0 : 1));
    size_t cut = inside.find(L'\\');
    if (cut == std::wstring::npos) return true;
    std::wstring known = inside.substr(cut + 1);
    for (const wchar_t* const* name = OxProfileKnownFolders; *name; ++name) {
      std::wstring folder = *name;
      if (known == folder || holds(known, folder)) return true;
    }
  }
  return false;
}

OxProtectedFolderSet OxTypicalProtectedFolders() {
  OxProtectedFolderSet set;
  const wchar_t* folders[] = {
      L"C:\\Program Files",
      L"C:\\Program Files (x86)",
      L"C:\\Program Files\\Common Files",
      L"C:\\Program Files (x86)\\Common Files",
      L"C:\\ProgramData",
      L"C:\\ProgramData\\Microsoft",
      L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu",
      L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs",
      L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
      L"C:\\Windows\\Temp",
      L"C:\\Documents and Settings",
  };
  for (const wchar_t* folder : folders) OxAddProtectedFolder(&set.folders, folder);
  OxAddProtectedFolder(&set.subtrees, L"C:\\Windows");
  OxAddProtectedFolder(&set.ownBelow, L"C:\\Windows\\Temp");
  OxAddProtectedFolder(&set.profileRoots, L"C:\\Users");
  OxAddProtectedFolder(&set.profileRoots, L"C:\\Documents and Settings");
  return set;
}

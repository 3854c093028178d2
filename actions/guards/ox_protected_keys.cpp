// The protected-key decision and its lists.
#include "actions/guards/ox_protected_keys.h"

#include <cwctype>
#include <vector>

namespace {

// Where the lists come from: the keys a clean Windows installation itself
// defines (its default hives and the classes its setup registers), which every
// program shares. A key of the list is refused, and so is every key that holds
// one; a key below one of them is some product's own (its class, its vendor
// key, its uninstall entry) and stays deletable. Lower case.

// Below HKLM and below each user's root alike.
const wchar_t* const kSoftwareKeys[] = {
    L"software",
    L"software\\classes",
    L"software\\microsoft",
    L"software\\wow6432node",
    L"software\\policies",
    L"software\\microsoft\\windows\\currentversion\\uninstall",
    L"software\\microsoft\\windows\\currentversion\\run",
    L"software\\microsoft\\windows\\currentversion\\runonce",
    L"software\\microsoft\\windows\\currentversion\\app paths",
    L"software\\microsoft\\windows\\currentversion\\explorer",
    L"software\\microsoft\\windows\\currentversion\\shell extensions",
    L"software\\microsoft\\windows nt\\currentversion",
    L"software\\microsoft\\cryptography",
    L"software\\microsoft\\systemcertificates",
    L"software\\microsoft\\internet explorer",
    nullptr,
};

// First-level keys of HKEY_CLASSES_ROOT that Windows defines: the COM
// registrations, the shell's own classes, the protocols, the built-in file
// classes and the extensions that run code.
const wchar_t* const kSystemClasses[] = {
    L"clsid",
    L"interface",
    L"typelib",
    L"appid",
    L"record",
    L"component categories",
    L"mime",
    L"protocols",
    L"*",
    L"allfilesystemobjects",
    L"directory",
    L"drive",
    L"folder",
    L"unknown",
    L"systemfileassociations",
    L"applications",
    L"wow6432node",
    L"installer",
    L"local settings",
    L"http",
    L"https",
    L"ftp",
    L"file",
    L"mailto",
    L"exefile",
    L"dllfile",
    L"txtfile",
    L"batfile",
    L"cmdfile",
    L"comfile",
    L"regfile",
    L"lnkfile",
    L"htmlfile",
    L"inifile",
    L"msi.package",
    L"scrfile",
    L"piffile",
    L".exe",
    L".dll",
    L".com",
    L".bat",
    L".cmd",
    L".lnk",
    L".reg",
    L".sys",
    L".msi",
    L".txt",
    L".ini",
    L".htm",
    L".html",
    L".scr",
    L".pif",
    nullptr,
};

wchar_t lower(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c - L'A' + L'a');
  if (c < 0x80) return c;
  return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

// Lower-case parts; false for an empty part anywhere.
bool partsOf(const std::wstring& subKey, std::vector<std::wstring>* parts) {
  parts->clear();
  std::wstring part;
  for (size_t i = 0; i <= subKey.size(); ++i) {
    if (i == subKey.size() || subKey[i] == L'\\') {
      if (part.empty()) return false;
      parts->push_back(part);
      part.clear();
    } else {
      part += lower(subKey[i]);
    }
  }
  return !parts->empty();
}

std::wstring join(const std::vector<std::wstring>& parts, size_t from) {
  std::wstring text;
  for (size_t i = from; i < parts.size(); ++i) {
    if (i > from) text += L'\\';
    text += parts[i];
  }
  return text;
}

// The key is one of the list or holds one.
bool isOrHolds(const std::wstring& key, const wchar_t* const* list) {
  for (; *list; ++list) {
    std::wstring listed = *list;
    if (key == listed) return true;
    if (listed.size() > key.size() && listed.compare(0, key.size(), key) == 0 && listed[key.size()] == L'\\')
      return true;
  }
  return false;
}

// A key below HKEY_CLASSES_ROOT (or below a Software\Classes), in either view.
bool classIsProtected(std::vector<std::wstring> parts) {
  if (parts.empty()) return true;
  if (parts[0] == L"wow6432node") {
    if (parts.size() == 1) return true;
    parts.erase(parts.begin());
  }
  return isOrHolds(join(parts, 0), kSystemClasses);
}

// A key below a software root (HKLM, a user's root), in either view.
bool softwareIsProtected(const std::vector<std::wstring>& parts) {
  std::wstring key = join(parts, 0);
  if (isOrHolds(key, kSoftwareKeys)) return true;
  // The 32-bit view of the same key: Software\Wow6432Node\X is Software\X.
  if (parts.size() >= 2 && parts[0] == L"software" && parts[1] == L"wow6432node") {
    std::vector<std::wstring> native(parts);
    native.erase(native.begin() + 1);
    if (native.size() > 1 && softwareIsProtected(native)) return true;
  }
  // Software\Classes\X (and Software\Wow6432Node\Classes\X) is HKCR\X.
  if (parts.size() >= 3 && parts[0] == L"software" && parts[1] == L"classes")
    return classIsProtected(std::vector<std::wstring>(parts.begin() + 2, parts.end()));
  return false;
}

bool userKeyIsProtected(const std::vector<std::wstring>& parts) {
  // Each user's root; the rest as below HKEY_CURRENT_USER.
  if (parts.size() <= 1) return true;
  return softwareIsProtected(std::vector<std::wstring>(parts.begin() + 1, parts.end()));
}

}  // namespace

bool OxRegKeyIsProtected(OxRegRoot root, const std::wstring& subKey) {
  std::vector<std::wstring> parts;
  if (!partsOf(subKey, &parts)) return true;
  // A first-level key is a whole part of a hive (SOFTWARE, SYSTEM, a
  // user), except below the classes root, where most are products' classes.
  if (parts.size() == 1 && root != OxRegRoot::ClassesRoot) return true;
  switch (root) {
    case OxRegRoot::ClassesRoot:
      return classIsProtected(parts);
    case OxRegRoot::CurrentUser:
      return softwareIsProtected(parts);
    case OxRegRoot::LocalMachine:
      // Every key of SYSTEM (services, drivers, the control sets), and the
      // security hives.
      if (parts[0] == L"system" || parts[0] == L"sam" || parts[0] == L"security" || parts[0] == L"hardware" ||
          parts[0] == L"bcd00000000")
        return true;
      return softwareIsProtected(parts);
    case OxRegRoot::Users: {
      // HKU\.DEFAULT and every user's root; HKU\<sid>_Classes\X is a class.
      const std::wstring& user = parts[0];
      const std::wstring classesTail = L"_classes";
      if (user.size() > classesTail.size() &&
          user.compare(user.size() - classesTail.size(), classesTail.size(), classesTail) == 0)
        return classIsProtected(std::vector<std::wstring>(parts.begin() + 1, parts.end()));
      return userKeyIsProtected(parts);
    }
    case OxRegRoot::CurrentConfig:
      return parts.size() <= 2;
    case OxRegRoot::Other:
      return true;
  }
  return true;
}

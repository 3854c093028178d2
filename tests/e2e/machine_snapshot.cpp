#include "tests/e2e/machine_snapshot.h"

#include <windows.h>
#include <shlobj.h>
#include <wincrypt.h>
#include <tlhelp32.h>

#include <vector>

#include "actions/process/ox_process.h"
#include "tests/common/ox_test_env.h"

namespace snapshot {
namespace {

const wchar_t kProductCode[] = L"{6E1F3A52-9C4B-4D7E-8A21-5B0C3D9F7A14}";
const wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t kInternetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const wchar_t kDemoRootThumbprint[] = L"8B2E4EC01C150E88CEF593BF33BCB143E807DC18";

std::wstring Folder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return std::wstring();
  return path;
}

std::string Hex(const void* data, size_t length) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < length; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::string Lower(const std::wstring& text) {
  std::wstring lower = text;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
  return oxtest::Narrow(lower);
}

// depth 0: the entries of folder only; contents: their bytes too.
void AddFolder(State* state, const std::wstring& folder, int depth, bool contents,
               const wchar_t* pattern = L"*") {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\" + pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    // Read-only and hidden count; the archive bit is the file system's own.
    const DWORD attributes = data.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE);
    std::string value = "attributes " + std::to_string(attributes);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      (*state)["file:" + Lower(path)] = value + " folder";
      if (depth > 0) AddFolder(state, path, depth - 1, contents);
      continue;
    }
    value += " size " + std::to_string(data.nFileSizeLow);
    if (contents) {
      std::string bytes;
      oxtest::ReadFileBytes(path, &bytes);
      value += " bytes " + Hex(bytes.data(), bytes.size());
    }
    (*state)["file:" + Lower(path)] = value;
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

REGSAM ViewFlag(int view) { return view == 64 ? KEY_WOW64_64KEY : view == 32 ? KEY_WOW64_32KEY : 0; }

// depth 0: the key's values and the names of its subkeys; more: their trees.
void AddKey(State* state, HKEY root, const char* rootName, const std::wstring& subKey, int view, int depth) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ | ViewFlag(view), &key) != ERROR_SUCCESS) return;
  const std::string prefix = "reg" + std::to_string(view) + ":" + rootName + "\\" + Lower(subKey);
  (*state)[prefix] = "key";
  wchar_t name[16384];
  std::vector<BYTE> data(1 << 16);
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = 16384, dataLength = static_cast<DWORD>(data.size()), type = 0;
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data.data(), &dataLength) !=
        ERROR_SUCCESS)
      break;
    (*state)[prefix + "\\\\value " + Lower(std::wstring(name, nameLength))] =
        "type " + std::to_string(type) + " " + Hex(data.data(), dataLength);
  }
  std::vector<std::wstring> children;
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = 256;
    if (RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    children.emplace_back(name, nameLength);
  }
  RegCloseKey(key);
  for (const std::wstring& child : children) {
    if (depth > 0) {
      AddKey(state, root, rootName, subKey + L"\\" + child, view, depth - 1);
    } else {
      (*state)[prefix + "\\" + Lower(child)] = "key";
    }
  }
}

void AddStore(State* state, DWORD location, const wchar_t* name) {
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, location | CERT_STORE_READONLY_FLAG, name);
  if (!store) return;
  PCCERT_CONTEXT context = nullptr;
  while ((context = CertEnumCertificatesInStore(store, context)) != nullptr) {
    BYTE hash[20];
    DWORD length = sizeof(hash);
    if (CertGetCertificateContextProperty(context, CERT_SHA1_HASH_PROP_ID, hash, &length))
      (*state)["cert:" + oxtest::Narrow(name) + "\\" + Hex(hash, length)] = "present";
  }
  CertCloseStore(store, 0);
}

// The demo's programs that run (this prefix's processes only).
void AddPrograms(State* state) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  int agents = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (lstrcmpiW(entry.szExeFile, L"quillbox-agent.exe") == 0) ++agents;
  }
  CloseHandle(snapshot);
  (*state)["process:quillbox-agent.exe"] = std::to_string(agents) + " running";
}

std::vector<int> Views() {
  if (oxtest::IsWindows64()) return {32, 64};
  return {0};
}

}  // namespace

Places DemoPlaces() {
  Places places;
  places.programFiles32 = Folder(oxtest::IsWindows64() ? CSIDL_PROGRAM_FILESX86 : CSIDL_PROGRAM_FILES);
  if (oxtest::IsWindows64()) {
    wchar_t native[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"ProgramW6432", native, MAX_PATH)) places.programFiles64 = native;
  }
  places.installDir = places.programFiles32 + L"\\Quillbox";
  places.shell64Dir =
      (places.programFiles64.empty() ? places.programFiles32 : places.programFiles64) + L"\\Quillbox";
  places.dataRoot = Folder(CSIDL_COMMON_APPDATA);
  places.dataDir = places.dataRoot + L"\\Quillbox";
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  places.systemDir = system;
  places.desktop = Folder(CSIDL_COMMON_DESKTOPDIRECTORY);
  places.programs = Folder(CSIDL_COMMON_PROGRAMS);
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  places.tasks = std::wstring(windows) + L"\\Tasks";
  return places;
}

State Take(const Places& places) {
  State state;
  // The stores first: Wine fills the registry's root store from the host's
  // certificates when a process first opens it, and the registry dump below
  // must see the store as it then stays.
  AddStore(&state, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
  AddStore(&state, CERT_SYSTEM_STORE_CURRENT_USER, L"MY");
  AddFolder(&state, places.programFiles32, 0, false);
  AddFolder(&state, places.installDir, 8, true);
  if (!places.programFiles64.empty()) {
    AddFolder(&state, places.programFiles64, 0, false);
    AddFolder(&state, places.shell64Dir, 8, true);
  }
  AddFolder(&state, places.dataRoot, 0, false);
  AddFolder(&state, places.dataDir, 8, true);
  AddFolder(&state, places.systemDir, 0, true, L"quillbox*");
  AddFolder(&state, places.desktop, 0, true);
  AddFolder(&state, places.programs, 0, false);
  AddFolder(&state, places.programs + L"\\Quillbox", 8, true);
  AddFolder(&state, places.tasks, 0, true);

  const std::wstring uninstallKey = std::wstring(kUninstallKey) + L"\\" + kProductCode;
  for (int view : Views()) {
    AddKey(&state, HKEY_LOCAL_MACHINE, "HKLM", L"SOFTWARE", view, 0);
    AddKey(&state, HKEY_LOCAL_MACHINE, "HKLM", L"SOFTWARE\\Quillbox", view, 8);
    AddKey(&state, HKEY_LOCAL_MACHINE, "HKLM", kUninstallKey, view, 0);
    AddKey(&state, HKEY_LOCAL_MACHINE, "HKLM", uninstallKey, view, 8);
    AddKey(&state, HKEY_LOCAL_MACHINE, "HKLM", L"SOFTWARE\\Microsoft\\SystemCertificates\\ROOT\\Certificates",
           view, 0);
  }
  AddKey(&state, HKEY_CURRENT_USER, "HKCU", std::wstring(kInternetSettings) + L"\\ZoneMap", 0, 8);
  AddKey(&state, HKEY_CURRENT_USER, "HKCU", std::wstring(kInternetSettings) + L"\\Zones\\2", 0, 0);
  AddKey(&state, HKEY_LOCAL_MACHINE, "HKLM", L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, 0);
  AddPrograms(&state);
  return state;
}

std::string Differences(const State& before, const State& after) {
  std::string text;
  for (const auto& entry : before) {
    auto found = after.find(entry.first);
    if (found == after.end()) {
      text += "  gone:    " + entry.first + "\n";
    } else if (found->second != entry.second) {
      text += "  changed: " + entry.first + "\n    before " + entry.second.substr(0, 200) + "\n    after  " +
              found->second.substr(0, 200) + "\n";
    }
  }
  for (const auto& entry : after) {
    if (before.find(entry.first) == before.end()) text += "  new:     " + entry.first + "\n";
  }
  return text;
}

void CleanDemoProduct(const Places& places) {
  OxKillProcessesByImage((places.installDir + L"\\quillbox-agent.exe").c_str());
  oxtest::RemoveTree(places.installDir);
  oxtest::RemoveTree(places.shell64Dir);
  oxtest::RemoveTree(places.dataDir);
  oxtest::RemoveTree(places.programs + L"\\Quillbox");
  DeleteFileW((places.systemDir + L"\\quillbox-core.dll").c_str());
  DeleteFileW((places.desktop + L"\\Quillbox.lnk").c_str());
  DeleteFileW((places.tasks + L"\\Quillbox Sync.job").c_str());
  const std::wstring uninstallKey = std::wstring(kUninstallKey) + L"\\" + kProductCode;
  for (int view : Views()) {
    HKEY software = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | ViewFlag(view), &software) ==
        ERROR_SUCCESS) {
      RegDeleteTreeW(software, L"Quillbox");
      RegDeleteTreeW(software, (uninstallKey.substr(wcslen(L"SOFTWARE\\"))).c_str());
      RegCloseKey(software);
    }
  }
  // The certificate goes from the store's registry key, not through the
  // certificate functions: Wine keeps, per process, a copy of the machine's
  // root store as it was at its first opening, so a certificate removed that
  // way after the opening would still be seen by this process (on Windows
  // both ways see the same store).
  for (int view : Views()) {
    HKEY certificates = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\SystemCertificates\\ROOT\\Certificates", 0,
                      KEY_ALL_ACCESS | ViewFlag(view), &certificates) == ERROR_SUCCESS) {
      RegDeleteTreeW(certificates, kDemoRootThumbprint);
      RegCloseKey(certificates);
    }
  }
}

}  // namespace snapshot

// What deployment tools rely on, in whole runs of a packed installer: the
// install folder chosen with /D= (and where the uninstall then finds it), and
// the uninstall record a script asks for.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/ox_install_folder.h"
#include "tests/common/ox_test_env.h"
#include "tests/engine/fresh_code.h"
#include "tests/engine/installer_builder.h"

namespace {

using installer::Attr;

const wchar_t kUninstallPrefix[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const wchar_t kFolderRecordPrefix[] = L"SOFTWARE\\OxSetupNew\\Products\\";
const char kProgramBytes[] = "MZ stands in for a program";
const char kReadmeBytes[] = "readme of the product";

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

// A value of HKLM in the 32-bit view: text, or a number written as decimal;
// empty when absent.
std::wstring RegValue(const std::wstring& key, const wchar_t* name, DWORD* type = nullptr) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &handle) !=
      ERROR_SUCCESS) {
    return L"";
  }
  wchar_t data[1024] = {};
  DWORD bytes = sizeof(data) - sizeof(wchar_t);
  DWORD kind = 0;
  const LONG rc = RegQueryValueExW(handle, name, nullptr, &kind, reinterpret_cast<BYTE*>(data), &bytes);
  RegCloseKey(handle);
  if (rc != ERROR_SUCCESS) return L"";
  if (type) *type = kind;
  if (kind == REG_DWORD) {
    DWORD number = 0;
    memcpy(&number, data, sizeof(number));
    return std::to_wstring(number);
  }
  return data;
}

bool KeyExists(const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &handle) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(handle);
  return true;
}

void RemoveKey(const std::wstring& key) {
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_32KEY, 0);
}

uint64_t SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// A product whose script asks for the uninstall record: a program, a file in
// a subfolder and the uninstaller go to $(InstallDir), whose default is a
// folder in the scratch folder; the uninstall removes $(InstallDir).
class Product {
 public:
  explicit Product(const std::string& extraSetupInfo = "", const std::string& extraInstall = "",
                   bool engineEntry = true, const std::string& extraUninstall = "")
      : scratch(L"oxdeploy"), code(enginetest::FreshCode()) {
    std::string script =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<Config name=\"deployment test\">\n"
        "  <SetupInfo>\n"
        "    <ProductCode>" +
        oxtest::Narrow(code) +
        "</ProductCode>\n"
        "    <ProductName>Deploy Test</ProductName>\n"
        "    <Publisher>Fernleaf Software</Publisher>\n"
        "    <Version>1.2.3.4</Version>\n"
        "    <InstallDir>" +
        Attr(DefaultFolder()) + "</InstallDir>\n" +
        std::string(engineEntry ? "    <UninstallEntry>true</UninstallEntry>\n" : "") + extraSetupInfo +
        "  </SetupInfo>\n"
        "  <ActionDescString>\n"
        "    <File><zh_cn>File</zh_cn><zh_tw>File</zh_tw><en_us>File</en_us></File>\n"
        "    <DelDir><zh_cn>DelDir</zh_cn><zh_tw>DelDir</zh_tw><en_us>DelDir</en_us></DelDir>\n"
        "    <AddRegister><zh_cn>A</zh_cn><zh_tw>A</zh_tw><en_us>A</en_us></AddRegister>\n"
        "    <DelRegister><zh_cn>D</zh_cn><zh_tw>D</zh_tw><en_us>D</en_us></DelRegister>\n"
        "  </ActionDescString>\n"
        "  <Action name=\"Insall\">\n"
        "    <File Src=\"$(srcroot)PackageFiles\\Payload\\notes.txt\" "
        "Dest=\"$(InstallDir)\\docs\\notes.txt\"/>\n"
        "    <File Src=\"$(srcroot)PackageFiles\\Payload\\deploy.exe\" Dest=\"$(InstallDir)\\deploy.exe\"/>\n"
        "    <File Src=\"$(srcexe)\" Dest=\"$(InstallDir)\\uninstall.exe\"/>\n" +
        extraInstall +
        "  </Action>\n"
        "  <Action name=\"Uninstall\"><DelDir Src=\"$(InstallDir)\" CheckIsEmpty=\"false\"/>" +
        extraUninstall +
        "</Action>\n"
        "</Config>\n";
    // In the extra parts "@key@" stands for the product's uninstall key,
    // "@default@" for its default folder.
    const std::string key = oxtest::Narrow(UninstallKey());
    for (size_t at; (at = script.find("@key@")) != std::string::npos;) script.replace(at, 5, key);
    const std::string folder = Attr(DefaultFolder());
    for (size_t at; (at = script.find("@default@")) != std::string::npos;) script.replace(at, 9, folder);
    built = installer::Build(installer::HostPath(), Setup(),
                             {{"PackageFiles\\SetupScript.xml", script},
                              {"PackageFiles\\Payload\\deploy.exe", kProgramBytes},
                              {"PackageFiles\\Payload\\notes.txt", kReadmeBytes}});
  }
  ~Product() {
    RemoveKey(UninstallKey());
    RemoveKey(FolderRecordKey());
  }
  std::wstring Setup() const { return scratch / L"setup.exe"; }
  std::wstring DefaultFolder() const { return scratch / L"Default App"; }
  std::wstring UninstallKey() const { return kUninstallPrefix + code; }
  std::wstring FolderRecordKey() const { return kFolderRecordPrefix + code; }
  DWORD Run(const std::wstring& arguments) const {
    return oxtest::RunAndWait(L"\"" + Setup() + L"\" " + arguments);
  }
  // The uninstall as it runs from a copy of the installer: no /D=, so the
  // folder comes from the record (the run removes its own file at the end).
  DWORD Uninstall() const {
    const std::wstring copy = scratch / L"uninstaller copy.exe";
    if (!CopyFileW(Setup().c_str(), copy.c_str(), FALSE)) return 0xFFFFFFFF;
    return oxtest::RunAndWait(L"\"" + copy + L"\" /UNINSTALL /S");
  }
  bool InstalledIn(const std::wstring& folder) const {
    std::string bytes;
    return oxtest::ReadFileBytes(folder + L"\\deploy.exe", &bytes) && bytes == kProgramBytes &&
           oxtest::FileExists(folder + L"\\docs\\notes.txt") &&
           oxtest::FileExists(folder + L"\\uninstall.exe");
  }

  oxtest::ScratchDir scratch;
  std::wstring code;
  bool built = false;
};

TEST(InstallFolder, TheChecksOfAChosenFolder) {
  using P = OxInstallFolderProblem;
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring longName = L"C:\\" + std::wstring(250, L'x');
  struct Case {
    std::wstring folder;
    P problem;
    const wchar_t* normal;  // when accepted
  } cases[] = {
      {L"C:\\Apps\\Deploy Test", P::kNone, L"C:\\Apps\\Deploy Test"},
      {L"C:\\Apps\\Deploy Test\\\\", P::kNone, L"C:\\Apps\\Deploy Test"},
      {L"C:/Apps/Deploy", P::kNone, L"C:\\Apps\\Deploy"},
      {L"c:\\Apps\\x\\..\\Deploy\\.", P::kNone, L"c:\\Apps\\Deploy"},
      {L"\\\\fileserver\\apps\\Deploy", P::kNone, L"\\\\fileserver\\apps\\Deploy"},
      {L"", P::kNotAbsolute, nullptr},
      {L"Deploy", P::kNotAbsolute, nullptr},
      {L"..\\Deploy", P::kNotAbsolute, nullptr},
      {L"\\Apps\\Deploy", P::kNotAbsolute, nullptr},
      {L"C:Apps\\Deploy", P::kNotAbsolute, nullptr},
      {L"\\\\?\\C:\\Apps\\Deploy", P::kNotAbsolute, nullptr},
      {L"\\\\fileserver", P::kNotAbsolute, nullptr},
      {L"C:\\Apps\\a<b", P::kBadCharacters, nullptr},
      {L"C:\\Apps\\a:b", P::kBadCharacters, nullptr},
      {L"C:\\Apps\\a|b", P::kBadCharacters, nullptr},
      {L"C:\\Apps\\$(pf32)", P::kNamesVariable, nullptr},
      {longName, P::kTooLong, nullptr},
      {L"C:\\", P::kProtected, nullptr},
      {L"C:\\Apps\\..", P::kProtected, nullptr},
      {L"\\\\fileserver\\apps", P::kProtected, nullptr},
      {windows, P::kProtected, nullptr},
      {std::wstring(windows) + L"\\System32", P::kProtected, nullptr},
      {L"C:\\Program Files", P::kProtected, nullptr},
      {L"C:\\ProgramData", P::kProtected, nullptr},
      {L"C:\\users\\Public", P::kProtected, nullptr},
  };
  for (const Case& c : cases) {
    std::wstring normal;
    EXPECT_EQ(static_cast<int>(c.problem), static_cast<int>(OxCheckInstallFolder(c.folder, &normal)))
        << oxtest::Narrow(c.folder);
    if (c.normal) {
      EXPECT_EQ(Lower(c.normal), Lower(normal)) << oxtest::Narrow(c.folder);
    }
  }
}

TEST(InstallFolder, ChosenOnTheCommandLineAndFoundAgainByTheUninstall) {
  struct Case {
    const char* what;
    const wchar_t* argument;  // %ls: the scratch folder
    const wchar_t* folder;    // where it lands, below the scratch folder
  } cases[] = {
      {"quoted, with blanks", L"/S /D=\"%lsChosen Folder\\Deploy Test\"", L"Chosen Folder\\Deploy Test"},
      {"Inno's switch, a '/' separator", L"/VERYSILENT /DIR=%lsChosen/Deploy", L"Chosen\\Deploy"},
      {"unquoted with blanks, last", L"/qn /D=%lsChosen Folder\\Deploy Test", L"Chosen Folder\\Deploy Test"},
  };
  for (const Case& c : cases) {
    Product product;
    ASSERT_TRUE(product.built) << c.what;
    // What must survive the uninstall: the default folder of the script with
    // a file of someone else, and a neighbour of the chosen folder.
    ASSERT_TRUE(CreateDirectoryW(product.DefaultFolder().c_str(), nullptr));
    ASSERT_TRUE(oxtest::WriteFileBytes(product.DefaultFolder() + L"\\keep.txt", "not the product's"));
    const std::wstring chosen = product.scratch / c.folder;
    const std::wstring parent = chosen.substr(0, chosen.find_last_of(L'\\'));
    ASSERT_TRUE(CreateDirectoryW(parent.c_str(), nullptr));
    ASSERT_TRUE(oxtest::WriteFileBytes(parent + L"\\neighbour.txt", "stays"));

    wchar_t arguments[1024];
    swprintf(arguments, 1024, c.argument, product.scratch.Path().c_str());
    EXPECT_EQ(0u, product.Run(arguments)) << c.what;
    EXPECT_TRUE(product.InstalledIn(chosen)) << c.what;
    EXPECT_FALSE(oxtest::FileExists(product.DefaultFolder() + L"\\deploy.exe")) << c.what;
    EXPECT_EQ(Lower(chosen), Lower(RegValue(product.FolderRecordKey(), L"InstallDir"))) << c.what;
    EXPECT_EQ(Lower(chosen), Lower(RegValue(product.UninstallKey(), L"InstallLocation"))) << c.what;
    EXPECT_EQ(Lower(L"\"" + chosen + L"\\uninstall.exe\" /S"),
              Lower(RegValue(product.UninstallKey(), L"QuietUninstallString")))
        << c.what;

    // An upgrade without /D= goes where the product is.
    EXPECT_EQ(0u, product.Run(L"/S")) << c.what;
    EXPECT_TRUE(product.InstalledIn(chosen)) << c.what;
    EXPECT_FALSE(oxtest::FileExists(product.DefaultFolder() + L"\\deploy.exe")) << c.what;

    EXPECT_EQ(0u, product.Uninstall()) << c.what;
    EXPECT_FALSE(oxtest::FileExists(chosen)) << c.what << ": the folder used is removed";
    EXPECT_TRUE(oxtest::FileExists(parent + L"\\neighbour.txt")) << c.what;
    EXPECT_TRUE(oxtest::FileExists(product.DefaultFolder() + L"\\keep.txt")) << c.what;
    EXPECT_FALSE(KeyExists(product.FolderRecordKey())) << c.what;
    EXPECT_FALSE(KeyExists(product.UninstallKey())) << c.what;
  }
}

TEST(InstallFolder, TakesTheFormOfTheScriptsOwnWithATrailingBackslash) {
  // A script whose InstallDir ends with a backslash writes $(InstallDir)name.
  Product product(
      "    <InstallDir>@default@\\</InstallDir>\n",
      "    <File Src=\"$(srcroot)PackageFiles\\Payload\\notes.txt\" Dest=\"$(InstallDir)solo.txt\"/>\n");
  ASSERT_TRUE(product.built);
  const std::wstring chosen = product.scratch / L"Chosen";
  EXPECT_EQ(0u, product.Run(L"/S /D=\"" + chosen + L"\""));
  EXPECT_TRUE(oxtest::FileExists(chosen + L"\\solo.txt"));
  EXPECT_FALSE(oxtest::FileExists(chosen + L"solo.txt"));
  EXPECT_EQ(Lower(chosen + L"\\"), Lower(RegValue(product.FolderRecordKey(), L"InstallDir")));
  EXPECT_EQ(0u, product.Uninstall());
  EXPECT_FALSE(oxtest::FileExists(chosen));
}

TEST(InstallFolder, AFolderThatFailsTheChecksIsRefused) {
  const wchar_t* const arguments[] = {
      L"/S /D=relative\\Deploy",
      L"/S /D=\"C:\\\"",
      L"/S /D=C:\\Program Files",
      L"/quiet /DIR=C:\\windows\\system32",
      L"/S /D=",
  };
  for (const wchar_t* argument : arguments) {
    Product product;
    ASSERT_TRUE(product.built);
    EXPECT_EQ(1603u, product.Run(argument)) << oxtest::Narrow(argument);
    EXPECT_FALSE(oxtest::FileExists(product.DefaultFolder()))
        << oxtest::Narrow(argument) << ": nothing is installed elsewhere instead";
    EXPECT_FALSE(KeyExists(product.FolderRecordKey())) << oxtest::Narrow(argument);
    EXPECT_FALSE(KeyExists(product.UninstallKey())) << oxtest::Narrow(argument);
  }
}

TEST(InstallFolder, ARecordedFolderThatFailsTheChecksIsIgnored) {
  Product product;
  ASSERT_TRUE(product.built);
  ASSERT_EQ(0u, product.Run(L"/S"));
  ASSERT_TRUE(product.InstalledIn(product.DefaultFolder()));
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, product.FolderRecordKey().c_str(), 0,
                                         KEY_SET_VALUE | KEY_WOW64_32KEY, &key));
  const wchar_t bad[] = L"C:\\";
  RegSetValueExW(key, L"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(bad), sizeof(bad));
  RegCloseKey(key);
  EXPECT_EQ(0u, product.Uninstall());
  EXPECT_FALSE(oxtest::FileExists(product.DefaultFolder())) << "the script's own folder is used instead";
  EXPECT_TRUE(oxtest::FileExists(L"C:\\windows"));
}

TEST(UninstallRecord, WrittenAfterTheInstallAndRemovedByTheUninstall) {
  struct Case {
    const char* what;
    std::string setupInfo;
    const wchar_t* icon;  // below the install folder, or a full path
    const wchar_t* url;
  } cases[] = {
      {"the first program is the icon", "    <URL>https://fernleaf.example/deploy</URL>\n", L"\\deploy.exe",
       L"https://fernleaf.example/deploy"},
      {"the script names the icon", "    <DisplayIcon>C:\\Icons\\deploy.ico,0</DisplayIcon>\n",
       L"C:\\Icons\\deploy.ico,0", L""},
  };
  for (const Case& c : cases) {
    Product product(c.setupInfo);
    ASSERT_TRUE(product.built) << c.what;
    const std::wstring before = [] {
      SYSTEMTIME now = {};
      GetLocalTime(&now);
      wchar_t text[16];
      swprintf(text, 16, L"%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
      return std::wstring(text);
    }();
    ASSERT_EQ(0u, product.Run(L"/S")) << c.what;
    const std::wstring folder = product.DefaultFolder();
    const std::wstring key = product.UninstallKey();
    const uint64_t bytes =
        sizeof(kProgramBytes) - 1 + sizeof(kReadmeBytes) - 1 + SizeOf(folder + L"\\uninstall.exe");
    const std::wstring icon = c.icon[0] == L'\\' ? folder + c.icon : c.icon;
    const struct {
      const wchar_t* name;
      std::wstring value;
      DWORD type;
    } values[] = {
        {L"DisplayName", L"Deploy Test", REG_SZ},
        {L"DisplayVersion", L"1.2.3.4", REG_SZ},
        {L"Publisher", L"Fernleaf Software", REG_SZ},
        {L"InstallLocation", folder, REG_SZ},
        {L"DisplayIcon", icon, REG_SZ},
        {L"UninstallString", L"\"" + folder + L"\\uninstall.exe\"", REG_SZ},
        {L"QuietUninstallString", L"\"" + folder + L"\\uninstall.exe\" /S", REG_SZ},
        {L"EstimatedSize", std::to_wstring((bytes + 1023) / 1024), REG_DWORD},
        {L"NoModify", L"1", REG_DWORD},
        {L"NoRepair", L"1", REG_DWORD},
    };
    for (const auto& value : values) {
      DWORD type = 0;
      EXPECT_EQ(Lower(value.value), Lower(RegValue(key, value.name, &type)))
          << c.what << ": " << oxtest::Narrow(value.name);
      EXPECT_EQ(value.type, type) << c.what << ": " << oxtest::Narrow(value.name);
    }
    EXPECT_EQ(std::wstring(c.url), RegValue(key, L"URLInfoAbout")) << c.what;
    const std::wstring date = RegValue(key, L"InstallDate");
    EXPECT_EQ(8u, date.size()) << oxtest::Narrow(date);
    EXPECT_GE(date, before) << c.what;

    EXPECT_EQ(0u, product.Uninstall()) << c.what;
    EXPECT_FALSE(KeyExists(key)) << c.what;
    EXPECT_FALSE(KeyExists(product.FolderRecordKey())) << c.what;
  }
}

TEST(UninstallRecord, ScriptsThatWriteItThemselvesKeepWorking) {
  const char kOwnValues[] =
      "    <AddRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"@key@\" ValueName=\"DisplayVersion\" "
      "ValueType=\"REG_SZ\" ValueData=\"7.7.7.7\"/>\n"
      "    <AddRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"@key@\" ValueName=\"HelpLink\" "
      "ValueType=\"REG_SZ\" ValueData=\"https://help.example\"/>\n";
  const char kOwnRemoval[] = "<DelRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"@key@\"/>";
  struct Case {
    const char* what;
    bool engineEntry;
    const wchar_t* displayVersion;  // after the install
    bool engineValues;              // EstimatedSize and the rest
  } cases[] = {
      {"the script's own entry alone", false, L"7.7.7.7", false},
      {"both: the engine's values win, the script's others stay", true, L"1.2.3.4", true},
  };
  for (const Case& c : cases) {
    Product product("", kOwnValues, c.engineEntry, kOwnRemoval);
    ASSERT_TRUE(product.built) << c.what;
    ASSERT_EQ(0u, product.Run(L"/S")) << c.what;
    const std::wstring key = product.UninstallKey();
    EXPECT_EQ(std::wstring(c.displayVersion), RegValue(key, L"DisplayVersion")) << c.what;
    EXPECT_EQ(L"https://help.example", RegValue(key, L"HelpLink")) << c.what;
    EXPECT_EQ(c.engineValues, !RegValue(key, L"EstimatedSize").empty()) << c.what;
    EXPECT_EQ(0u, product.Uninstall()) << c.what;
    EXPECT_FALSE(KeyExists(key)) << c.what;
  }
}

TEST(UninstallRecord, NotWrittenByAFailedInstall) {
  Product product("",
                  "    <File Src=\"$(srcroot)PackageFiles\\missing.txt\" Dest=\"$(InstallDir)\\m.txt\"/>\n");
  ASSERT_TRUE(product.built);
  EXPECT_EQ(1603u, product.Run(L"/S"));
  EXPECT_TRUE(oxtest::FileExists(product.DefaultFolder() + L"\\deploy.exe"))
      << "the steps before the failure ran";
  EXPECT_FALSE(KeyExists(product.UninstallKey()));
  EXPECT_FALSE(KeyExists(product.FolderRecordKey()));
}

}  // namespace

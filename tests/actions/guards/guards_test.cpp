// The decisions alone, over texts: no file or key is touched here.
#include <string>

#include "actions/guards/ox_protected_keys.h"
#include "actions/guards/ox_protected_paths.h"
#include "gtest/gtest.h"

namespace {

// Cuts each wide character down to one char, which is enough for the ASCII texts here. The result
// is used only in failure messages, never in a comparison.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Pins the single spelling that the protected folder test below relies on, since it passes each
// path through OxNormalFolderPath first. Different spellings of one folder must come out
// identical: lower case, backslashes only, no device prefix and no closing separator except on a
// drive root.
TEST(NormalFolderPath, ReadsEveryPrefixFormAsThePathItNames) {
  struct Case {
    const wchar_t* text;
    // Compared exactly, case included. An empty text means that the input names no folder on a
    // drive or share.
    const wchar_t* normal;
  };
  // Dot segments are resolved by text alone. In "C:\Program Files\Vendor\..\..\Windows\." the two
  // ".." take away Vendor and Program Files and the last "." adds nothing, which leaves
  // "c:\windows". A bare "C:" becomes the drive root "c:\", while "C:Cache" is relative to the
  // drive's current folder and gives an empty text. Dots and spaces at the end of a name go too,
  // so "Windows." is "windows".
  const Case cases[] = {
      {L"C:\\Windows", L"c:\\windows"},
      {L"\\\\.\\C:\\windows", L"c:\\windows"},
      {L"\\\\?\\C:\\Windows\\", L"c:\\windows"},
      {L"\\??\\C:\\Windows", L"c:\\windows"},
      {L"\\\\.\\C:/windows/system32", L"c:\\windows\\system32"},
      {L"//./C:/Users", L"c:\\users"},
      {L"\\\\?\\UNC\\server\\share\\dir", L"\\\\server\\share\\dir"},
      {L"\\\\.\\UNC\\Server\\Share", L"\\\\server\\share"},
      {L"\\\\.\\unc\\server\\share\\", L"\\\\server\\share"},
      {L"C:\\Program Files\\Vendor\\..\\..\\Windows\\.", L"c:\\windows"},
      {L"C:\\Windows.\\System32 ", L"c:\\windows\\system32"},
      {L"C:\\\\Users\\\\Public", L"c:\\users\\public"},
      {L"C:", L"c:\\"},
      {L"c:/", L"c:\\"},
      {L"\\\\server\\share\\..\\other", L"\\\\server\\other"},
      // Nothing on a drive or share: refused by the caller.
      {L"", L""},
      {L"\\Cache", L""},
      {L"Cache", L""},
      {L"C:Cache", L""},
      {L"\\\\.\\PhysicalDrive0", L""},
      {L"\\\\?\\Volume{6e1f3a52-9c4b-4d7e-8a21-5b0c3d9f7a14}\\Windows", L""},
      {L"\\\\?\\unix\\home", L""},
  };
  // EXPECT does not stop the loop, so one run reports every row that fails, each with its input
  // text.
  for (const Case& c : cases) EXPECT_EQ(OxNormalFolderPath(c.text), std::wstring(c.normal)) << Narrow(c.text);
}

// Checks the folder rule from both sides: the first list must be refused, the second must stay
// allowed. Many entries of the second list lie directly below one of the first, so the pairs mark
// where protection ends.
TEST(ProtectedFolders, RefusesTheSystemsFoldersAndKeepsAProductsOwn) {
  // Both lists are judged against this one set, so a change to it that satisfies one list can
  // still fail the other.
  const OxProtectedFolderSet set = OxTypicalProtectedFolders();
  // "\Cache" and "\\.\PhysicalDrive0" normalize to an empty text, so an empty path has to count as
  // protected. The depth of protection differs by folder. Below C:\Windows even an unknown name
  // such as "C:\Windows\Product" is refused, whereas Program Files and ProgramData are refused
  // themselves but leave room for a product's folder. Prefixed and slashed spellings are repeated
  // here to show that they do not get past the rule.
  const wchar_t* refused[] = {
      L"",
      L"\\Cache",
      L"C:\\",
      L"C:",
      L"\\\\server\\share",
      L"\\\\server",
      L"\\\\?\\UNC\\server\\share\\",
      L"C:\\Windows",
      L"\\\\.\\C:\\windows",
      L"\\\\.\\C:/windows/system32",
      L"C:\\Windows\\System32\\drivers",
      L"C:\\Windows\\Fonts",
      L"C:\\Windows\\Tasks",
      L"C:\\Windows\\Product",
      L"C:\\Windows\\Temp",
      L"C:\\Program Files",
      L"\\\\.\\C:\\Program Files (x86)",
      L"C:\\Program Files\\Common Files",
      L"C:\\ProgramData",
      L"C:\\ProgramData\\Microsoft",
      L"C:\\ProgramData\\Microsoft\\Windows",
      L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs",
      L"C:\\Users",
      L"\\\\.\\C:\\users",
      L"C:\\Users\\alice",
      L"C:\\Users\\Public",
      L"C:\\Users\\Default",
      L"C:\\Users\\alice\\Documents",
      L"C:\\Users\\alice\\Downloads",
      L"C:\\Users\\alice\\Desktop",
      L"C:\\Users\\alice\\Pictures",
      L"C:\\Users\\alice\\Music",
      L"C:\\Users\\alice\\Videos",
      L"C:\\Users\\alice\\AppData",
      L"C:\\Users\\alice\\AppData\\Local",
      L"C:\\Users\\alice\\AppData\\LocalLow",
      L"C:\\Users\\alice\\AppData\\Roaming",
      L"C:\\Users\\alice\\AppData\\Local\\Temp",
      L"C:\\Users\\alice\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu",
      L"C:\\Users\\alice\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs",
      L"C:\\Users\\alice\\AppData\\Roaming\\Microsoft\\Windows",
      L"C:\\Users\\Public\\Documents",
      L"C:\\Users\\Public\\Desktop",
      L"C:\\Users\\Default\\AppData\\Local",
      L"C:\\Documents and Settings\\alice\\Application Data",
      L"C:\\Documents and Settings\\alice\\Local Settings\\Application Data",
      L"\\\\.\\PhysicalDrive0",
      L"\\\\?\\Volume{6e1f3a52-9c4b-4d7e-8a21-5b0c3d9f7a14}\\",
  };
  for (const wchar_t* path : refused)
    EXPECT_TRUE(OxFolderIsProtected(OxNormalFolderPath(path), set)) << Narrow(path);
  // Each of these is one step or more past a refused folder. Documents is refused, but
  // "Documents\Quillbox Letters" is not; the Start Menu's Programs folder is refused, but a
  // product's group inside it is not. "C:\Windows\Temp" is the exception inside the Windows tree:
  // the folder itself is refused and a named folder below it is allowed.
  const wchar_t* own[] = {
      L"C:\\Program Files\\Quillbox",
      L"\\\\?\\C:\\Program Files (x86)\\Quillbox\\templates",
      L"C:\\ProgramData\\Quillbox",
      L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Quillbox",
      L"C:\\Users\\alice\\AppData\\Roaming\\Vendor",
      L"C:\\Users\\alice\\AppData\\Local\\Vendor\\Cache",
      L"C:\\Users\\alice\\AppData\\Local\\Temp\\OxKeyPackage_1234ABCD",
      L"C:\\Users\\alice\\Documents\\Quillbox Letters",
      L"C:\\Users\\Public\\Desktop\\Quillbox",
      L"C:\\Windows\\Temp\\OxKeyPackage_1234ABCD",
      L"D:\\Tools",
      L"\\\\server\\share\\product",
      L"\\\\.\\UNC\\server\\share\\product",
  };
  for (const wchar_t* path : own)
    EXPECT_FALSE(OxFolderIsProtected(OxNormalFolderPath(path), set)) << Narrow(path);
}

// Unlike folders, keys are passed to the check as written, with no normalizing call before it.
// OxRegKeyIsProtected must therefore cope by itself with letter case, a closing backslash and the
// Wow6432Node spelling of the 32-bit view.
TEST(ProtectedKeys, RefusesTheSystemsKeysInBothViewsAndKeepsAProductsOwn) {
  struct Case {
    // The same key text can get a different answer under another root, so each row carries both.
    OxRegRoot root;
    const wchar_t* key;
  };
  // An empty key means the root itself. A doubled separator is refused, not collapsed:
  // "SOFTWARE\Quillbox" is allowed in the second list, but the same key with two backslashes is
  // protected. Class names are covered through each route that reaches them: "txtfile" appears
  // under ClassesRoot, under SOFTWARE\Classes of LocalMachine and under a user's "_Classes" key in
  // Users.
  const Case refused[] = {
      {OxRegRoot::LocalMachine, L""},
      {OxRegRoot::LocalMachine, L"SOFTWARE"},
      {OxRegRoot::LocalMachine, L"SOFTWARE\\"},
      {OxRegRoot::LocalMachine, L"SOFTWARE\\\\Quillbox"},
      {OxRegRoot::LocalMachine, L"SOFTWARE\\Classes"},
      {OxRegRoot::LocalMachine, L"software\\classes"},
      {OxRegRoot::LocalMachine, L"SOFTWARE\\Microsoft"},
      {OxRegRoot::LocalMachine, L"SOFTWARE\\Policies"},
      {OxRegRoot::LocalMachine, L"SOFTWARE\\Wow6432Node"},
      {OxRegRoot::LocalMachine, L"SOFTWARE\\Wow6432Node\\Microsoft"},
      {OxRegRoot::LocalMachine, L"SOFTWARE\\Wow6432Node\\Classes\\CLSID"},
      {OxRegRoot::LocalMachine, L"SOFTWARE\\Microsoft\\Windows"},
      {OxRegRoot::LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
      {OxRegRoot::LocalMachine, L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
      {OxRegRoot::LocalMachine, L"SYSTEM\\CurrentControlSet"},
      {OxRegRoot::LocalMachine, L"SYSTEM\\CurrentControlSet\\Services\\Tcpip"},
      {OxRegRoot::LocalMachine, L"SYSTEM\\ControlSet001\\Control"},
      {OxRegRoot::LocalMachine, L"SOFTWARE\\Classes\\txtfile"},
      {OxRegRoot::LocalMachine, L"SOFTWARE\\Classes\\.exe"},
      {OxRegRoot::CurrentUser, L"Software\\Microsoft"},
      {OxRegRoot::CurrentUser, L"Software"},
      {OxRegRoot::CurrentUser, L"Software\\Classes"},
      {OxRegRoot::CurrentUser, L"Software\\Classes\\http"},
      {OxRegRoot::CurrentUser, L"Environment"},
      {OxRegRoot::ClassesRoot, L""},
      {OxRegRoot::ClassesRoot, L"txtfile"},
      {OxRegRoot::ClassesRoot, L"http"},
      {OxRegRoot::ClassesRoot, L"HTTPS"},
      {OxRegRoot::ClassesRoot, L"PROTOCOLS"},
      {OxRegRoot::ClassesRoot, L"CLSID"},
      {OxRegRoot::ClassesRoot, L"Interface"},
      {OxRegRoot::ClassesRoot, L"TypeLib"},
      {OxRegRoot::ClassesRoot, L"AppID"},
      {OxRegRoot::ClassesRoot, L"Record"},
      {OxRegRoot::ClassesRoot, L"*"},
      {OxRegRoot::ClassesRoot, L"AllFilesystemObjects"},
      {OxRegRoot::ClassesRoot, L"Directory"},
      {OxRegRoot::ClassesRoot, L"Drive"},
      {OxRegRoot::ClassesRoot, L"Folder"},
      {OxRegRoot::ClassesRoot, L"SystemFileAssociations"},
      {OxRegRoot::ClassesRoot, L"MIME"},
      {OxRegRoot::ClassesRoot, L"ftp"},
      {OxRegRoot::ClassesRoot, L"file"},
      {OxRegRoot::ClassesRoot, L"mailto"},
      {OxRegRoot::ClassesRoot, L"exefile"},
      {OxRegRoot::ClassesRoot, L"dllfile"},
      {OxRegRoot::ClassesRoot, L"batfile"},
      {OxRegRoot::ClassesRoot, L"cmdfile"},
      {OxRegRoot::ClassesRoot, L"comfile"},
      {OxRegRoot::ClassesRoot, L"regfile"},
      {OxRegRoot::ClassesRoot, L"lnkfile"},
      {OxRegRoot::ClassesRoot, L"htmlfile"},
      {OxRegRoot::ClassesRoot, L"inifile"},
      {OxRegRoot::ClassesRoot, L".exe"},
      {OxRegRoot::ClassesRoot, L".dll"},
      {OxRegRoot::ClassesRoot, L".com"},
      {OxRegRoot::ClassesRoot, L".bat"},
      {OxRegRoot::ClassesRoot, L".cmd"},
      {OxRegRoot::ClassesRoot, L".lnk"},
      {OxRegRoot::ClassesRoot, L".reg"},
      {OxRegRoot::ClassesRoot, L".sys"},
      {OxRegRoot::ClassesRoot, L".msi"},
      {OxRegRoot::ClassesRoot, L"Wow6432Node"},
      {OxRegRoot::ClassesRoot, L"Wow6432Node\\CLSID"},
      {OxRegRoot::Users, L".DEFAULT"},
      {OxRegRoot::Users, L".DEFAULT\\Software"},
      {OxRegRoot::Users, L"S-1-5-21-1-2-3-1001"},
      {OxRegRoot::Users, L"S-1-5-21-1-2-3-1001\\Software\\Microsoft"},
      {OxRegRoot::Users, L"S-1-5-21-1-2-3-1001_Classes\\txtfile"},
  };
  // The root is printed as a number beside the key, because a key text alone does not identify a
  // row: the empty key is listed for both LocalMachine and ClassesRoot.
  for (const Case& c : refused)
    EXPECT_TRUE(OxRegKeyIsProtected(c.root, c.key)) << static_cast<int>(c.root) << " " << Narrow(c.key);
  // These sit next to refused keys. CLSID and Uninstall are refused as containers, while one entry
  // below them, such as a GUID, is a product's own. The extension ".qbx" is allowed where ".exe"
  // is not, and "*" is refused although a named handler deep below it is allowed.
  const Case own[] = {
      {OxRegRoot::LocalMachine, L"SOFTWARE\\Quillbox"},
      {OxRegRoot::LocalMachine, L"SOFTWARE\\Wow6432Node\\Quillbox"},
      {OxRegRoot::LocalMachine,
       L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{6E1F3A52-9C4B-4D7E-8A21-5B0C3D9F7A14}"},
      {OxRegRoot::LocalMachine,
       L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quillbox"},
      {OxRegRoot::LocalMachine, L"SOFTWARE\\Classes\\Quillbox.Document"},
      {OxRegRoot::LocalMachine, L"SOFTWARE\\Classes\\CLSID\\{6E1F3A52-9C4B-4D7E-8A21-5B0C3D9F7A14}"},
      {OxRegRoot::CurrentUser, L"Software\\Quillbox"},
      {OxRegRoot::CurrentUser, L"Software\\Classes\\.qbx"},
      {OxRegRoot::ClassesRoot, L"Quillbox.Document"},
      {OxRegRoot::ClassesRoot, L".qbx"},
      {OxRegRoot::ClassesRoot, L"CLSID\\{6E1F3A52-9C4B-4D7E-8A21-5B0C3D9F7A14}"},
      {OxRegRoot::ClassesRoot, L"Wow6432Node\\CLSID\\{6E1F3A52-9C4B-4D7E-8A21-5B0C3D9F7A14}"},
      {OxRegRoot::ClassesRoot, L"*\\shellex\\ContextMenuHandlers\\Quillbox"},
      {OxRegRoot::Users, L"S-1-5-21-1-2-3-1001\\Software\\Quillbox"},
  };
  // A rule widened too far fails in this loop, and one narrowed too far fails in the loop over
  // refused keys. Extend both lists when the rule changes.
  for (const Case& c : own)
    EXPECT_FALSE(OxRegKeyIsProtected(c.root, c.key)) << static_cast<int>(c.root) << " " << Narrow(c.key);
}

}  // namespace

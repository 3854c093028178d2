// The os attribute over the action kinds: File, DelFile, AddRegister,
// DelRegister and RunRegFile run only on the system it names ("os64" or
// "os32", compared exactly; empty or absent: everywhere) and answer success
// when they skip; the kinds without the filter run whatever it says. Every
// kind and value runs in both Wine flavours, each against its own folder and
// key.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/result_codes.h"
#include "tests/actions/action_test_support.h"
#include "tests/common/ox_test_env.h"

using oxtest::Element;
using oxtest::ExecuteElement;
using oxtest::Hex;
using oxtest::SetText;
using oxtest::ViewBit;

namespace {

bool ValueExists(bool view64, const std::wstring& subKey, const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_READ | ViewBit(view64), &key) != ERROR_SUCCESS)
    return false;
  const bool found = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return found;
}

bool ValueInEitherView(const std::wstring& subKey, const wchar_t* name) {
  return ValueExists(false, subKey, name) || ValueExists(true, subKey, name);
}

// What one step acts on: a scratch folder and a key of its own.
class Scene {
 public:
  Scene() : dir_(L"oxosfilter"), key_(L"osfilter") {}
  std::wstring operator/(const wchar_t* name) const { return dir_ / name; }
  const std::wstring& Key() const { return key_.Path(); }

 private:
  oxtest::ScratchDir dir_;
  oxtest::TestKey key_;
};

void MakeFilledFolder(const std::wstring& folder) {
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW((folder + L"\\sub").c_str(), nullptr);
  oxtest::WriteFileBytes(folder + L"\\a.txt", "a");
  oxtest::WriteFileBytes(folder + L"\\sub\\b.txt", "b");
}

struct Kind {
  const char* name;
  bool filtered;  // the kind reads the os attribute
  // Prepares what the step acts on and answers its element.
  std::function<Element(const Scene&)> make;
  // Whether the step did its work.
  std::function<bool(const Scene&)> ran;
};

const Kind kKinds[] = {
    {"File", true,
     [](const Scene& s) {
       oxtest::WriteFileBytes(s / L"payload.bin", "payload");
       return std::move(Element(L"File").Attr(L"Src", s / L"payload.bin").Attr(L"Dest", s / L"out\\x.bin"));
     },
     [](const Scene& s) { return oxtest::FileExists(s / L"out\\x.bin"); }},
    {"DelFile", true,
     [](const Scene& s) {
       oxtest::WriteFileBytes(s / L"x.txt", "x");
       return Element(L"DelFile").Attr(L"Src", s / L"x.txt");
     },
     [](const Scene& s) { return !oxtest::FileExists(s / L"x.txt"); }},
    {"AddRegister", true,
     [](const Scene& s) {
       return std::move(Element(L"AddRegister")
                            .Attr(L"Root", L"HKEY_LOCAL_MACHINE")
                            .Attr(L"SubKey", s.Key())
                            .Attr(L"ValueName", L"V")
                            .Attr(L"ValueType", L"REG_SZ")
                            .Attr(L"ValueData", L"x"));
     },
     [](const Scene& s) { return ValueInEitherView(s.Key(), L"V"); }},
    {"DelRegister", true,
     [](const Scene& s) {
       SetText(false, s.Key(), L"V", L"v");
       return std::move(Element(L"DelRegister")
                            .Attr(L"Root", L"HKEY_LOCAL_MACHINE")
                            .Attr(L"SubKey", s.Key())
                            .Attr(L"ValueName", L"V"));
     },
     [](const Scene& s) { return !ValueExists(false, s.Key(), L"V"); }},
    {"RunRegFile", true,
     [](const Scene& s) {
       const std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\" + oxtest::Narrow(s.Key()) +
                                "]\r\n\"Imported\"=\"filtered\"\r\n\r\n";
       oxtest::WriteFileBytes(s / L"filtered.reg", text);
       return Element(L"RunRegFile").Attr(L"Src", s / L"filtered.reg");
     },
     [](const Scene& s) { return ValueInEitherView(s.Key(), L"Imported"); }},
    {"DelDir", false,
     [](const Scene& s) {
       MakeFilledFolder(s / L"filtered");
       return std::move(Element(L"DelDir").Attr(L"Src", s / L"filtered").Attr(L"CheckIsEmpty", L"false"));
     },
     [](const Scene& s) { return !oxtest::FileExists(s / L"filtered"); }},
    {"StartProcess", false,
     [](const Scene& s) {
       return std::move(Element(L"StartProcess")
                            .Attr(L"Src", oxtest::BinaryDir() + L"ox_actions_probe.exe")
                            .Attr(L"CmdLine", L"record \"" + (s / L"started.txt") + L"\""));
     },
     [](const Scene& s) { return oxtest::FileExists(s / L"started.txt"); }},
    {"CreateShortcut", false,
     [](const Scene& s) {
       return std::move(Element(L"CreateShortcut")
                            .Attr(L"RootPath", s / L"menu")
                            .Attr(L"Name", L"Tool")
                            .Attr(L"Src", oxtest::BinaryDir() + L"ox_actions_probe.exe"));
     },
     [](const Scene& s) { return oxtest::FileExists(s / L"menu\\Tool.lnk"); }},
};

struct OsValue {
  const wchar_t* os;  // null: the attribute is absent
  bool runsOn64;
  bool runsOn32;
};

const OsValue kOsValues[] = {
    {L"os64", true, false},   {L"os32", false, true},
    {L"OS64", false, false},  // exact comparison: skipped everywhere
    {L"os 64", false, false}, {L"", true, true},
    {nullptr, true, true},
};

class OsFilter : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }  // for the shortcut
  void TearDown() override { CoUninitialize(); }
};

TEST_F(OsFilter, EveryKindRunsOnlyWhereItsFilterLetsIt) {
  const bool is64 = oxtest::IsWindows64();
  for (const Kind& kind : kKinds) {
    for (const OsValue& value : kOsValues) {
      SCOPED_TRACE(std::string(kind.name) + " os=" + (value.os ? oxtest::Narrow(value.os) : "<absent>"));
      Scene scene;
      Element element = kind.make(scene);
      if (value.os) element.Attr(L"os", value.os);
      EXPECT_EQ(Hex(ExecuteElement(element)), Hex(OX_OK));
      const bool expected = !kind.filtered || (is64 ? value.runsOn64 : value.runsOn32);
      EXPECT_EQ(kind.ran(scene), expected)
          << (expected ? "the step did not run" : "the filter let the step run");
    }
  }
}

}  // namespace

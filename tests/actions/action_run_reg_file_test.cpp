// RunRegFile with the system's registry editor: which editor runs, where the
// values land, paths with blanks and files that are not there.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/result_codes.h"
#include "tests/actions/action_test_support.h"
#include "tests/common/ox_test_env.h"

using oxtest::ActionRun;
using oxtest::Element;
using oxtest::ExecuteElement;
using oxtest::Hex;
using oxtest::TestKey;
using oxtest::ViewBit;

namespace {

std::wstring ReadText(bool view64, const std::wstring& subKey, const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_READ | ViewBit(view64), &key) != ERROR_SUCCESS)
    return L"<no key>";
  wchar_t text[256] = {};
  DWORD size = sizeof text - sizeof(wchar_t);
  LONG status = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? text : L"<no value>";
}

// A registry file setting Imported=<marker> below the key.
std::wstring WriteRegFile(const oxtest::ScratchDir& dir, const wchar_t* name, const std::wstring& subKey,
                          const char* marker) {
  std::wstring folder = dir / L"reg files with blanks";
  CreateDirectoryW(folder.c_str(), nullptr);
  std::wstring path = folder + L"\\" + name;
  std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\" + oxtest::Narrow(subKey) +
                     "]\r\n\"Imported\"=\"" + marker + "\"\r\n\r\n";
  oxtest::WriteFileBytes(path, text);
  return path;
}

}  // namespace

TEST(RunRegFileAction, Key64ChoosesTheEditorAndTheView) {
  oxtest::ScratchDir dir(L"oxregfile");
  bool is64 = oxtest::IsWindows64();
  struct Case {
    const wchar_t* key64;  // null: absent
    const char* marker;
    bool lands64;  // on 64-bit Windows: the native view (else the 32-bit one)
  };
  const Case cases[] = {
      {nullptr, "default", false},
      {L"false", "false", false},
      {L"TRUE", "true", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    TestKey key;
    std::wstring file = WriteRegFile(dir, L"import me.reg", key.Path(), c.marker);
    Element element = Element(L"RunRegFile").Attr(L"Src", file);
    if (c.key64) element.Attr(L"Key64", c.key64);
    EXPECT_EQ(Hex(ExecuteElement(element)), Hex(OX_OK));
    if (is64) {
      EXPECT_EQ(oxtest::Narrow(ReadText(c.lands64, key.Path(), L"Imported")), c.marker);
      EXPECT_EQ(oxtest::Narrow(ReadText(!c.lands64, key.Path(), L"Imported")), "<no key>")
          << "the other view received the import";
    } else {
      EXPECT_EQ(oxtest::Narrow(ReadText(false, key.Path(), L"Imported")), c.marker);
    }
  }
}

TEST(RunRegFileAction, AQuotedPathIsNotQuotedTwice) {
  oxtest::ScratchDir dir(L"oxregfile");
  TestKey key;
  std::wstring file = WriteRegFile(dir, L"quoted.reg", key.Path(), "quoted");
  EXPECT_EQ(
      Hex(ExecuteElement(Element(L"RunRegFile").Attr(L"Src", L"\"" + file + L"\"").Attr(L"Key64", L"true"))),
      Hex(OX_OK));
  EXPECT_EQ(oxtest::Narrow(ReadText(true, key.Path(), L"Imported")), "quoted");
}

TEST(RunRegFileAction, MissingFilesAndAttributes) {
  oxtest::ScratchDir dir(L"oxregfile");
  CreateDirectoryW((dir / L"folder.reg").c_str(), nullptr);
  struct Case {
    const char* label;
    Element element;
    uint32_t expected;
  };
  const Case cases[] = {
      {"missing file", Element(L"RunRegFile").Attr(L"Src", dir / L"missing.reg"), ERROR_FILE_NOT_FOUND},
      {"missing quoted file", Element(L"RunRegFile").Attr(L"Src", L"\"" + dir / L"missing.reg" + L"\""),
       ERROR_FILE_NOT_FOUND},
      {"a folder", Element(L"RunRegFile").Attr(L"Src", dir / L"folder.reg"), ERROR_FILE_NOT_FOUND},
      {"empty Src", Element(L"RunRegFile").Attr(L"Src", L""), OX_E_INVALID_ARG},
      {"no Src", Element(L"RunRegFile"), OX_E_XML_NO_ATTRIBUTE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Hex(ExecuteElement(c.element)), Hex(c.expected));
  }
}

// The os filter is in action_os_filter_test.cpp with the other kinds'.
TEST(RunRegFileAction, Description) {
  // Placeholders match exactly: "$[Src]" stays as written.
  ActionRun run(Element(L"RunRegFile").Attr(L"Src", L"C:\\pkg\\a b.reg"));
  EXPECT_EQ(oxtest::Narrow(run.Describe()), "Import C:\\pkg\\a b.reg ($[Src])");
}

// The reader of registry scripts: which keys and values an import touches,
// and which texts are no registry script at all.
#include <gtest/gtest.h>

#include <string>

#include "actions/undo/ox_reg_file_parse.h"

namespace {

// Lists all keys first and then all values, even where the script interleaves them. A deleted key
// reads "-[path] ", a value "path:name "; a default value has an empty name and so ends in a bare
// colon.
std::wstring Touched(const OxRegFileContent& content) {
  std::wstring text;
  for (const OxRegFileKey& key : content.keys) text += (key.deleted ? L"-[" : L"[") + key.path + L"] ";
  for (const OxRegFileValue& value : content.values) text += value.keyPath + L":" + value.name + L" ";
  return text;
}

TEST(RegFileParse, ReadsWhatAnImportTouches) {
  struct Case {
    const char* what;
    std::wstring text;
    std::wstring touched;
  };
  // Deleting a value counts as touching it, so Old is listed like a written one. In the third
  // script the backslash continues the data on the next line, which must not be taken for a value
  // of its own, and "hex:" with no bytes still names a value. Roots stay as written: HKLM is not
  // expanded.
  const Case cases[] = {
      {"REGEDIT4",
       L"REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Q]\r\n\"Theme\"=\"Paper\"\r\n\"N\"=dword:"
       L"0000000a\r\n",
       L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Q] HKEY_LOCAL_MACHINE\\SOFTWARE\\Q:Theme "
       L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Q:N "},
      {"version 5 with a default value, a deleted value and a deleted key",
       L"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Q]\n@=\"x\"\n\"Old\"=-\n"
       L"[-HKEY_CURRENT_USER\\Software\\Q\\Gone]\n",
       L"[HKEY_CURRENT_USER\\Software\\Q] -[HKEY_CURRENT_USER\\Software\\Q\\Gone] "
       L"HKEY_CURRENT_USER\\Software\\Q: "
       L"HKEY_CURRENT_USER\\Software\\Q:Old "},
      {"hex data over several lines, escaped quotes in a name, comments",
       L"REGEDIT4\n; a comment\n[HKLM\\SOFTWARE\\Q]\n\"a \\\"b\\\"\"=hex(7):41,00,\\\n  "
       L"42,00,00,00\n\"c\"=hex:\n",
       L"[HKLM\\SOFTWARE\\Q] HKLM\\SOFTWARE\\Q:a \"b\" HKLM\\SOFTWARE\\Q:c "},
  };
  for (const Case& c : cases) {
    OxRegFileContent content;
    size_t badLine = 0;
    ASSERT_TRUE(OxParseRegFile(c.text, &content, &badLine)) << c.what << " (line " << badLine << ")";
    EXPECT_EQ(c.touched, Touched(content)) << c.what;
  }
}

TEST(RegFileParse, RefusesWhatIsNoRegistryScript) {
  struct Case {
    const char* what;
    std::wstring text;
    size_t line;
  };
  const Case cases[] = {
      {"no header", L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Q]\n\"a\"=\"b\"\n", 1},
      {"an unknown root", L"REGEDIT4\n[HKEY_NOWHERE\\Q]\n", 2},
      {"a value before any key", L"REGEDIT4\n\"a\"=\"b\"\n", 2},
      {"a value without data", L"REGEDIT4\n[HKLM\\Q]\n\"a\"\n", 3},
      {"a data form the editor does not know", L"REGEDIT4\n[HKLM\\Q]\n\"a\"=qword:1\n", 3},
      {"a dword that is too long", L"REGEDIT4\n[HKLM\\Q]\n\"a\"=dword:123456789\n", 3},
      {"a key without its bracket", L"REGEDIT4\n[HKLM\\Q\n", 2},
      {"an empty file", L"", 0},
  };
  for (const Case& c : cases) {
    OxRegFileContent content;
    // No case expects 99, so a parser that refuses a script without setting the line fails the
    // comparison below.
    size_t badLine = 99;
    EXPECT_FALSE(OxParseRegFile(c.text, &content, &badLine)) << c.what;
    if (c.line) {
      EXPECT_EQ(c.line, badLine) << c.what;
    }
  }
}

}  // namespace

// Each action's side of a rollback, against the real registry and files: the
// state before a step, changed by the step, is back after the journal's
// undo, in the same view and with the same types.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/result_codes.h"
#include "engine/ox_rollback_journal.h"
#include "support/ox_undo_recorder.h"
#include "tests/actions/action_test_support.h"
#include "tests/common/ox_test_env.h"

using oxtest::Element;
using oxtest::ExecuteElement;

namespace {

// Each registry open, create and delete here passes one of these flags, because otherwise a 32-bit
// test process would be redirected to the 32-bit view whichever one was meant.
REGSAM ViewBit(bool view64) { return view64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }

// A key is stored under its path with the value "key", a value under "path|name" with its type and
// bytes. The map sorts its entries, so two dumps compare equal whatever order the registry
// enumerated them in.
typedef std::map<std::wstring, std::wstring> Dump;

// Walks the tree below subKey recursively and adds to the dump. A key that cannot be opened adds
// nothing, so a key missing before a step and present after it shows up as a difference between
// two dumps.
void DumpKey(HKEY root, const std::wstring& subKey, bool view64, Dump* dump) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ | ViewBit(view64), &key) != ERROR_SUCCESS) return;
  (*dump)[subKey] = L"key";
  wchar_t name[512];
  BYTE data[4096];
  for (DWORD index = 0;; ++index) {
    // Both lengths are in-out parameters: each call overwrites them with the sizes found. They
    // must be reset to the full capacity on each pass, or a short entry would make the next longer
    // one fail and end the loop early.
    DWORD nameLength = 512, dataLength = sizeof(data), type = 0;
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &dataLength) != ERROR_SUCCESS)
      break;
    // Including the type tells equal bytes of different types apart. The DWORD 7 becomes "type
    // 4:7,0,0,0,".
    std::wstring value = L"type " + std::to_wstring(type) + L":";
    for (DWORD i = 0; i < dataLength; ++i) value += std::to_wstring(data[i]) + L",";
    (*dump)[subKey + L"|" + name] = value;
  }
  // Child names are gathered first so that the handle can be closed before the recursion; only one
  // key is open at a time, however deep the tree is.
  std::vector<std::wstring> children;
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = 512;
    if (RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    children.push_back(name);
  }
  RegCloseKey(key);
  for (const std::wstring& child : children) DumpKey(root, subKey + L"\\" + child, view64, dump);
}

// Both views: a step in one must leave the other alone, and its undo too.
Dump DumpBoth(const std::wstring& subKey) {
  Dump dump;
  Dump views[2];
  DumpKey(HKEY_LOCAL_MACHINE, subKey, false, &views[0]);
  DumpKey(HKEY_LOCAL_MACHINE, subKey, true, &views[1]);
  for (int v = 0; v < 2; ++v) {
    // The same path occurs in both views, so the prefix keeps the 64-bit entry from replacing the
    // 32-bit one in the merged map.
    for (const auto& entry : views[v]) dump[(v ? L"64:" : L"32:") + entry.first] = entry.second;
  }
  return dump;
}

// Creates the missing keys of the path as well. The size is in bytes and includes a string's
// terminator. A failed ASSERT leaves only this function, not the SetUp that called it.
void SetValue(const std::wstring& subKey, const wchar_t* name, DWORD type, const void* data, DWORD size,
              bool view64 = false) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS | ViewBit(view64), nullptr, &key, nullptr));
  RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
}

class UndoTest : public ::testing::Test {
 protected:
  // Members are initialised in the order of their declaration, so name_ must stay declared before
  // key_, which is built from it. Destruction runs the other way round: the journal goes before
  // the scratch folder it was started in.
  UndoTest() : name_(oxtest::UniqueName(L"undo")), key_(L"SOFTWARE\\OxUndoTest\\" + name_) {}
  void SetUp() override {
    const DWORD seven = 7;
    SetValue(key_, L"Number", REG_DWORD, &seven, sizeof(seven));
    // sizeof counts the terminator: 11 characters and the null make 24 bytes.
    const wchar_t text[] = L"text before";
    SetValue(key_, L"Text", REG_SZ, text, sizeof(text));
    const BYTE bytes[] = {1, 2, 3};
    SetValue(key_ + L"\\Tree\\Deeper", L"Bytes", REG_BINARY, bytes, sizeof(bytes));
    // The literal ends in an explicit null and the implicit one, which gives the double null that
    // closes a REG_MULTI_SZ: 9 characters, 18 bytes. The empty name in the next call makes it the
    // key's default value.
    const wchar_t multi[] = L"one\0two\0";
    SetValue(key_ + L"\\Tree", L"", REG_MULTI_SZ, multi, sizeof(multi));
    // Two bytes are just the terminator of an empty string.
    SetValue(key_ + L"\\Tree\\Empty", L"x", REG_SZ, L"", 2);
    const wchar_t other[] = L"the other view";
    // The same key and value name get a different text in the 64-bit view, so a step or an undo
    // that lands in the wrong view changes the dump.
    SetValue(key_, L"Text", REG_SZ, other, sizeof(other), true);
    // The journal starts only once the keys are in place; the fixture's own writes are not steps
    // to be undone.
    ASSERT_EQ(OX_OK, journal_.Start(scratch_.Path(), L"{undo test}"));
  }
  void TearDown() override {
    journal_.Discard();
    for (bool view64 : {false, true}) {
      HKEY parent = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OxUndoTest", 0, KEY_ALL_ACCESS | ViewBit(view64),
                        &parent) == ERROR_SUCCESS) {
        // Only this test's uniquely named branch is deleted with its contents. The shared parent
        // is then removed with RegDeleteKeyExW, which fails while subkeys remain, so the keys of
        // another test survive.
        RegDeleteTreeW(parent, name_.c_str());
        RegCloseKey(parent);
      }
      RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OxUndoTest", ViewBit(view64), 0);
    }
  }
  // Runs the elements with the journal active; the step results.
  std::vector<uint32_t> Run(const std::vector<Element>& elements) {
    std::vector<uint32_t> results;
    // The recorder object lives until Run returns, so it spans each ExecuteElement call below,
    // while the later calls to Undo and DumpBoth fall outside it.
    ScopedActiveUndoRecorder active(&journal_);
    for (size_t i = 0; i < elements.size(); ++i) {
      // The step is opened before its element executes, with a zero-based index and the total
      // count: two elements give 0 of 2 and 1 of 2.
      journal_.BeginStep(static_cast<uint32_t>(i), static_cast<uint32_t>(elements.size()), L"step");
      results.push_back(ExecuteElement(elements[i]));
    }
    return results;
  }
  // Appends each line the journal reports, so that a failed expectation can print them. The
  // failure count is dropped; callers judge by the returned bool.
  bool Undo(std::wstring* report) {
    uint32_t failures = 0;
    return journal_.Undo([report](const std::wstring& line) { *report += line + L"\n"; }, &failures);
  }

  oxtest::ScratchDir scratch_{L"oxundo"};
  std::wstring name_;
  std::wstring key_;
  COxRollbackJournal journal_;
};

// A null name leaves ValueName out altogether, which is how the cases below address a whole key.
// An empty string would still add the attribute.
Element Register(const wchar_t* tag, const std::wstring& subKey, const wchar_t* name, bool view64 = false) {
  Element element(tag);
  element.Attr(L"Root", L"HKEY_LOCAL_MACHINE").Attr(L"SubKey", subKey);
  if (name) element.Attr(L"ValueName", name);
  if (view64) element.Attr(L"Key64", L"true");
  return element;
}

// Every case starts from the fixture's state, because the undo of the case before has to restore
// it. A failed undo can therefore make later cases fail too, so look at the first failure.
TEST_F(UndoTest, RegistryStepsComeBackExactlyInTheirView) {
  struct Case {
    const char* what;
    std::vector<Element> steps;
  };
  // The last case needs both of its steps undone: taking back only the write would leave the key
  // without Number, Tree and the old Text.
  const Case cases[] = {
      {"a number overwritten with a text",
       {Register(L"AddRegister", key_, L"Number")
            .Attr(L"ValueType", L"REG_SZ")
            .Attr(L"ValueData", L"now text")}},
      {"a value in keys that did not exist",
       {Register(L"AddRegister", key_ + L"\\New\\Deep", L"V")
            .Attr(L"ValueType", L"REG_DWORD")
            .Attr(L"ValueData", L"1")}},
      {"the 64-bit view's text",
       {Register(L"AddRegister", key_, L"Text", true)
            .Attr(L"ValueType", L"REG_SZ")
            .Attr(L"ValueData", L"changed")}},
      {"a deleted value", {Register(L"DelRegister", key_, L"Text")}},
      {"a deleted tree with a default value and an empty subkey",
       {Register(L"DelRegister", key_ + L"\\Tree", nullptr)}},
      {"the whole key, then written again",
       {Register(L"DelRegister", key_, nullptr),
        Register(L"AddRegister", key_, L"Text").Attr(L"ValueType", L"REG_SZ").Attr(L"ValueData", L"new")}},
  };
  for (const Case& c : cases) {
    const Dump before = DumpBoth(key_);
    for (uint32_t result : Run(c.steps)) EXPECT_EQ(OX_OK, result) << c.what;
    // Without this check a step that did nothing would pass, since the dump after the undo would
    // match trivially.
    EXPECT_NE(before, DumpBoth(key_)) << c.what << ": the steps changed something";
    std::wstring report;
    EXPECT_TRUE(Undo(&report)) << c.what << "\n" << oxtest::Narrow(report);
    EXPECT_EQ(before, DumpBoth(key_)) << c.what << "\n" << oxtest::Narrow(report);
    // The next case needs an empty journal, so this one is dropped and a new one started in the
    // same folder.
    journal_.Discard();
    ASSERT_EQ(OX_OK, journal_.Start(scratch_.Path(), L"{undo test}"));
  }
}

// Returns the path it was given, so that callers can write the file and name it in one expression.
std::wstring WriteRegFile(const std::wstring& path, const std::wstring& text, bool utf16) {
  std::string bytes;
  if (utf16) {
    // The byte order mark for little-endian UTF-16. The text follows as raw memory, which fits
    // because wchar_t is a two-byte little-endian unit on Windows.
    bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  } else {
    bytes = oxtest::Narrow(text);
  }
  oxtest::WriteFileBytes(path, bytes);
  return path;
}

TEST_F(UndoTest, ARegistryFileImportComesBackInBothEncodings) {
  const std::wstring root = L"HKEY_LOCAL_MACHINE\\" + key_;
  struct Case {
    const char* what;
    bool utf16;
    std::wstring text;
  };
  // The first script combines four kinds of change: Number turns from a DWORD into a string, Text
  // is deleted, the key Fresh is created with a default value, and Tree is removed with all below
  // it. The second only replaces the bytes 1,2,3 with 9,8.
  const Case cases[] = {
      {"version 5.00 in UTF-16", true,
       L"Windows Registry Editor Version 5.00\r\n\r\n[" + root +
           L"]\r\n\"Number\"=\"a text now\"\r\n\"Text\"=-\r\n[" + root +
           L"\\Fresh]\r\n@=dword:00000001\r\n[-" + root + L"\\Tree]\r\n"},
      {"REGEDIT4 in ANSI", false,
       L"REGEDIT4\r\n\r\n[" + root + L"\\Tree\\Deeper]\r\n\"Bytes\"=hex:09,08\r\n"},
  };
  for (const Case& c : cases) {
    const Dump before = DumpBoth(key_);
    const std::wstring file = WriteRegFile(scratch_ / L"import.reg", c.text, c.utf16);
    const std::vector<uint32_t> results = Run({Element(L"RunRegFile").Attr(L"Src", file)});
    EXPECT_EQ(OX_OK, results[0]) << c.what;
    EXPECT_NE(before, DumpBoth(key_)) << c.what << ": the import changed something";
    std::wstring report;
    EXPECT_TRUE(Undo(&report)) << c.what << "\n" << oxtest::Narrow(report);
    EXPECT_EQ(before, DumpBoth(key_)) << c.what << "\n" << oxtest::Narrow(report);
    journal_.Discard();
    ASSERT_EQ(OX_OK, journal_.Start(scratch_.Path(), L"{undo test}"));
  }
}

TEST_F(UndoTest, ARegistryFileThatCannotBeReadFailsBeforeTheImport) {
  const Dump before = DumpBoth(key_);
  // The valid Text line stands before the unreadable qword line on purpose: an import that stopped
  // at the bad line would already have changed Text, and the dump comparison would show it.
  const std::wstring file = WriteRegFile(scratch_ / L"broken.reg",
                                         L"REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\" + key_ +
                                             L"]\r\n\"Text\"=\"x\"\r\n"
                                             L"\"Number\"=qword:1\r\n",
                                         false);
  EXPECT_EQ(OX_E_INVALID_DATA, Run({Element(L"RunRegFile").Attr(L"Src", file)})[0]);
  EXPECT_EQ(before, DumpBoth(key_)) << "nothing was imported";
}

TEST_F(UndoTest, DeletedFilesAndFoldersAreMovedAsideThenBackOrAway) {
  const std::wstring folder = scratch_ / L"product";
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW((folder + L"\\sub").c_str(), nullptr);
  ASSERT_TRUE(oxtest::WriteFileBytes(folder + L"\\sub\\a.txt", "a"));
  ASSERT_TRUE(oxtest::WriteFileBytes(scratch_ / L"single.txt", "single"));
  // The undo round must come first, since it puts the file and the folder back for the commit
  // round, which removes them for good.
  for (bool commit : {false, true}) {
    const std::vector<uint32_t> results =
        Run({Element(L"DelFile").Attr(L"Src", scratch_ / L"single.txt"),
             Element(L"DelDir").Attr(L"Src", folder).Attr(L"CheckIsEmpty", L"false")});
    EXPECT_EQ((std::vector<uint32_t>{OX_OK, OX_OK}), results);
    EXPECT_FALSE(oxtest::FileExists(scratch_ / L"single.txt"));
    EXPECT_FALSE(oxtest::FileExists(folder));
    EXPECT_TRUE(oxtest::FileExists(scratch_ / L"Rollback")) << "kept beside the journal";
    if (commit) {
      journal_.Commit();
      EXPECT_FALSE(oxtest::FileExists(scratch_ / L"Rollback")) << "a successful run deletes them";
      EXPECT_FALSE(oxtest::FileExists(folder));
    } else {
      std::wstring report;
      EXPECT_TRUE(Undo(&report)) << oxtest::Narrow(report);
      std::string bytes;
      // The contents are compared as well as the existence, so an empty file recreated under the
      // old name would not pass.
      EXPECT_TRUE(oxtest::ReadFileBytes(folder + L"\\sub\\a.txt", &bytes));
      EXPECT_EQ("a", bytes);
      EXPECT_TRUE(oxtest::ReadFileBytes(scratch_ / L"single.txt", &bytes));
      EXPECT_EQ("single", bytes);
      EXPECT_FALSE(oxtest::FileExists(scratch_ / L"Rollback"));
    }
    journal_.Discard();
    ASSERT_EQ(OX_OK, journal_.Start(scratch_.Path(), L"{undo test}"));
  }
}

// The undo goes through a second object that knows only what it loaded from disk, so it shows that
// the file alone holds enough to restore the keys. The fixture's journal_ is still open meanwhile
// and is discarded in TearDown.
TEST_F(UndoTest, AJournalReadBackUndoesWhatTheWrittenOneWould) {
  const Dump before = DumpBoth(key_);
  Run({Register(L"DelRegister", key_ + L"\\Tree", nullptr), Register(L"AddRegister", key_, L"Number")
                                                                .Attr(L"ValueType", L"REG_BINARY")
                                                                .Attr(L"ValueData", L"0A0B")});
  // What a later run finds after this one ended abruptly.
  COxRollbackJournal found;
  ASSERT_TRUE(found.Load(scratch_ / L"rollback.journal"));
  EXPECT_EQ(L"{undo test}", found.ProductCode());
  // Equal counts show that no entry was lost in writing or reading, before the undo relies on
  // them.
  EXPECT_EQ(journal_.EntryCount(), found.EntryCount());
  uint32_t failures = 0;
  EXPECT_TRUE(found.Undo([](const std::wstring&) {}, &failures));
  EXPECT_EQ(before, DumpBoth(key_));
}

}  // namespace

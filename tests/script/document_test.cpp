// The setup script document: loading, the stores, expansion and lookups,
// with the script files of tests/fixtures/script. Runs with an English
// system language (code 1), so the stores read the en_us texts.
#include <gtest/gtest.h>

#include <memory>

#include "script/ox_xml_config_item.h"
#include "script/ox_xml_config_script.h"
#include "support/ox_common.h"
#include "support/ox_failure_context.h"
#include "tests/script/script_test_util.h"

using scripttest::FixtureAnsi;
using scripttest::LoadFixture;
using scripttest::Prepare;
using scripttest::Value;

namespace {

std::wstring Pf32() {
  wchar_t path[MAX_PATH] = {};
  const wchar_t* variable = oxtest::IsWindows64() ? L"ProgramFiles(x86)" : L"ProgramFiles";
  GetEnvironmentVariableW(variable, path, MAX_PATH);
  return path;
}

TEST(ScriptLoad, AnswersTheCodeOfTheFirstFailingStep) {
  struct Case {
    const wchar_t* fixture;
    uint32_t code;
    int32_t encodingIndex;
  };
  const Case cases[] = {
      {L"product.xml", OX_OK, 0},
      {L"product_bom.xml", OX_OK, 0},
      {L"gbk.xml", OX_OK, 1},
      {L"gb18030.xml", OX_OK, 2},
      {L"gb2312.xml", OX_OK, 3},
      {L"unknown_encoding.xml", OX_OK, -1},
      {L"no_encoding.xml", OX_OK, -1},
      {L"comment_first.xml", OX_E_INVALID_DATA, -1},
      {L"not_wellformed.xml", OX_E_XML_PARSE, -1},
      {L"no_config.xml", OX_E_INVALID_ARG, 0},
      {L"utf16.xml", OX_E_XML_PARSE, -1},
      {L"does_not_exist.xml", OX_E_OPEN_FAILED, -1},
  };
  for (const Case& c : cases) {
    COxXmlConfigScript script;
    EXPECT_EQ(LoadFixture(&script, c.fixture), c.code) << oxtest::Narrow(c.fixture);
    EXPECT_EQ(script.EncodingIndex(), c.encodingIndex) << oxtest::Narrow(c.fixture);
  }
}

TEST(ScriptLoad, CodePageFollowsTheEncodingIndex) {
  const struct {
    const wchar_t* fixture;
    uint32_t codePage;
  } cases[] = {
      {L"product.xml", 65001},      {L"gbk.xml", 936}, {L"gb18030.xml", 936}, {L"gb2312.xml", 936},
      {L"unknown_encoding.xml", 0},
  };
  for (const auto& c : cases) {
    COxXmlConfigScript script;
    ASSERT_EQ(LoadFixture(&script, c.fixture), OX_OK) << oxtest::Narrow(c.fixture);
    EXPECT_EQ(script.CodePage(), c.codePage) << oxtest::Narrow(c.fixture);
  }
}

TEST(ScriptLoad, MissingPathIsAnArgumentError) {
  COxXmlConfigScript script;
  EXPECT_EQ(script.Load(nullptr), OX_E_INVALID_ARG);
  EXPECT_EQ(script.Load(""), OX_E_INVALID_ARG);
}

TEST(ScriptLoad, ByteOrderMarkGivesTheSameValues) {
  COxXmlConfigScript plain, marked;
  ASSERT_EQ(Prepare(&plain, L"product.xml"), OX_OK);
  ASSERT_EQ(Prepare(&marked, L"product_bom.xml"), OX_OK);
  for (const char* name : {"ProductCode", "ProductName", "InstallDir", "Title", "Chain"}) {
    EXPECT_EQ(Value(plain, name), Value(marked, name)) << name;
    EXPECT_FALSE(Value(plain, name).empty()) << name;
  }
}

TEST(ScriptStores, SettingsHoldOnlyBuiltinsUntilExpanded) {
  COxXmlConfigScript script;
  ASSERT_EQ(LoadFixture(&script, L"product.xml"), OX_OK);
  uint32_t rc = 0;
  Value(script, "ProductName", &rc);
  EXPECT_EQ(rc, OX_E_NOT_FOUND) << "nothing before the built-ins";
  Value(script, "pf32", &rc);
  EXPECT_EQ(rc, OX_E_NOT_FOUND);

  ASSERT_EQ(script.SetBuiltinVariables(scripttest::WorkDir()), 1);
  EXPECT_FALSE(Value(script, "pf32", &rc).empty());
  EXPECT_EQ(rc, OX_OK);
  Value(script, "ProductName", &rc);
  EXPECT_EQ(rc, OX_E_NOT_FOUND) << "script values only after expansion";
  EXPECT_EQ(script.FindItem(nullptr, "Action"), nullptr) << "no expanded document yet";

  ASSERT_EQ(script.ExpandVariables(), OX_OK);
  EXPECT_EQ(Value(script, "ProductName", &rc), L"Oxbridge Suite");
  EXPECT_EQ(rc, OX_OK);
}

TEST(ScriptStores, ExpandedValuesReadBackAsTheScriptMeansThem) {
  COxXmlConfigScript script;
  ASSERT_EQ(Prepare(&script, L"product.xml"), OX_OK);
  const std::wstring workDir = L"C:\\work\\OxKeyPackage_0000ABCD\\";
  struct Case {
    const char* name;
    std::wstring value;
  };
  const Case cases[] = {
      {"ProductCode", L"{6F1C2A40-0D0B-4C55-9D0A-2B3E7A6C1D01}"},
      {"ProductName", L"Oxbridge Suite"},
      {"Publisher", L"Oxbridge & Sons"},
      {"Version", L"6.3.0.8"},
      {"InstallDir", Pf32() + L"\\Oxbridge\\Suite"},
      {"Twice", L"second"},  // the later definition wins
      {"x", L"1"},
      {"Chain", L"A=1"},  // resolved over two rounds
      {"Amp", L"Tom & Jerry <3"},
      {"UsesAmp", L"Tom & Jerry <3"},  // escaped on the way in, decoded on re-parse
      {"UsesEntity", L"a < b"},        // an entity text in a value is decoded once more
      {"Quotes", L"say \"hi\" it's > 2"},
      {"Payload", workDir + L"\\PackageFiles"},
      {"Empty", L""},
      {"UsesEmpty", L"[]"},
      {"NoText", L""},
      {"Described", L"$[src] stays"},  // description placeholders are not references
      {"Title", L"English title of Oxbridge Suite"},
      {"File", L"Copy $[src] to $[dest]"},
      {"srcroot", workDir},
      {"language", L"1"},
  };
  for (const Case& c : cases) {
    uint32_t rc = 0;
    EXPECT_EQ(Value(script, c.name, &rc), c.value) << c.name;
    EXPECT_EQ(rc, OX_OK) << c.name;
  }
}

TEST(ScriptStores, UnknownNameLeavesTheTextAlone) {
  COxXmlConfigScript script;
  ASSERT_EQ(Prepare(&script, L"product.xml"), OX_OK);
  COxText text(L"untouched");
  EXPECT_EQ(script.GetValue("NoSuchName", &text), OX_E_NOT_FOUND);
  EXPECT_STREQ(text.Wide(), L"untouched");
  EXPECT_EQ(script.GetValue("OnlyChinese", &text), OX_E_NOT_FOUND) << "no en_us child, no value";
  EXPECT_EQ(script.GetValue("name", &text), OX_E_NOT_FOUND) << "attributes are not values";
}

TEST(ScriptStores, ScriptDefinitionBeatsTheBuiltin) {
  COxXmlConfigScript script;
  ASSERT_EQ(Prepare(&script, L"override_builtin.xml"), OX_OK);
  EXPECT_EQ(Value(script, "pf32"), L"D:\\Custom Programs");
  EXPECT_EQ(Value(script, "InstallDir"), L"D:\\Custom Programs\\Product");
  EXPECT_EQ(scripttest::Lower(Value(script, "pf")), scripttest::Lower(Pf32())) << "other built-ins stay";
}

TEST(ScriptStores, EmptyLastValueDoesNotFailTheExpansion) {
  COxXmlConfigScript script;
  ASSERT_EQ(Prepare(&script, L"empty_last.xml"), OX_OK);
  uint32_t rc = 0;
  EXPECT_EQ(Value(script, "Last", &rc), L"");
  EXPECT_EQ(rc, OX_OK);
  EXPECT_EQ(Value(script, "Keep"), L"kept") << "an empty later definition keeps the value";
  EXPECT_EQ(Value(script, "ProductName"), L"Product");
}

TEST(ScriptExpansion, FailuresAnswerTheirCodeAndLeaveNoDocument) {
  struct Case {
    const wchar_t* fixture;
    uint32_t code;
  };
  const Case cases[] = {
      {L"blank_name.xml", OX_E_INVALID_DATA},       // "$( pf32 )" names " pf32 "
      {L"comment_unknown.xml", OX_E_INVALID_DATA},  // references count in comments too
      {L"missing_paren.xml", OX_E_INVALID_DATA},
      {L"missing_language.xml", OX_E_INVALID_DATA},  // no en_us child defines nothing
      {L"name_128.xml", OX_E_INVALID_DATA},
      {L"self_reference.xml", OX_E_INVALID_DATA},     // x = $(x) never ends by itself
      {L"chain_65.xml", OX_E_INVALID_DATA},           // one round past the bound
      {L"overflow.xml", OX_E_BUFFER_TOO_SMALL},       // round one fits, round two does not
      {L"grow_one_over.xml", OX_E_BUFFER_TOO_SMALL},  // one byte more than twice the raw length
  };
  for (const Case& c : cases) {
    COxXmlConfigScript script;
    ASSERT_EQ(LoadFixture(&script, c.fixture), OX_OK) << oxtest::Narrow(c.fixture);
    ASSERT_EQ(script.SetBuiltinVariables(scripttest::WorkDir()), 1) << oxtest::Narrow(c.fixture);
    EXPECT_EQ(script.ExpandVariables(), c.code) << oxtest::Narrow(c.fixture);
    EXPECT_FALSE(script.IsExpanded()) << oxtest::Narrow(c.fixture);
    std::unique_ptr<COxXmlConfigItem> item(script.FindItem(nullptr, nullptr));
    EXPECT_EQ(item.get(), nullptr) << oxtest::Narrow(c.fixture);
    uint32_t rc = 0;
    EXPECT_FALSE(Value(script, "pf32", &rc).empty()) << "built-ins stay known";
  }
}

TEST(ScriptExpansion, LimitsThatStillPass) {
  struct Case {
    const wchar_t* fixture;
    const char* name;
    std::wstring value;
  };
  const Case cases[] = {
      {L"chain_64.xml", "Start", L"end"},                       // needs exactly the bound of rounds
      {L"name_127.xml", "Uses", L"ok"},                         // the longest name there is
      {L"grow_exact.xml", "Uses", std::wstring(3 * 67, L'a')},  // fills twice the raw length exactly
  };
  for (const Case& c : cases) {
    COxXmlConfigScript script;
    EXPECT_EQ(Prepare(&script, c.fixture), OX_OK) << oxtest::Narrow(c.fixture);
    EXPECT_EQ(Value(script, c.name), c.value) << oxtest::Narrow(c.fixture);
  }
}

TEST(ScriptExpansion, NothingLoadedIsInvalidData) {
  COxXmlConfigScript script;
  EXPECT_EQ(script.ExpandVariables(), OX_E_INVALID_DATA);
  EXPECT_EQ(script.SetBuiltinVariables(scripttest::WorkDir()), 0);
}

TEST(ScriptExpansion, SecondExpansionGivesTheSameValues) {
  COxXmlConfigScript script;
  ASSERT_EQ(Prepare(&script, L"product.xml"), OX_OK);
  ASSERT_EQ(script.ExpandVariables(), OX_OK);
  EXPECT_EQ(Value(script, "Chain"), L"A=1");
  EXPECT_EQ(Value(script, "Twice"), L"second");
  std::unique_ptr<COxXmlConfigItem> item(script.FindItem("Uninstall", "Action"));
  EXPECT_NE(item.get(), nullptr);
}

TEST(ScriptExpansion, AttributesAreEscapedToo) {
  COxXmlConfigScript script;
  ASSERT_EQ(Prepare(&script, L"product.xml"), OX_OK);
  std::unique_ptr<COxXmlConfigItem> list(script.FindItem("Attributes", "Action"));
  ASSERT_NE(list.get(), nullptr);
  COxXmlConfigItem* file = list->FindChild("File");
  ASSERT_NE(file, nullptr);
  COxText src, dest;
  EXPECT_EQ(file->GetAttribute("Src", &src), OX_OK);
  EXPECT_STREQ(src.Wide(), L"say \"hi\" it's > 2");
  EXPECT_EQ(file->GetAttribute("Dest", &dest), OX_OK);
  EXPECT_STREQ(dest.Wide(), L"Tom & Jerry <3");
}

TEST(ScriptFindItem, MatchesTagAndNameExactly) {
  COxXmlConfigScript script;
  ASSERT_EQ(Prepare(&script, L"product.xml"), OX_OK);
  struct Case {
    const char* name;
    const char* tag;
    const char* expectTag;  // null: nothing found
    const char* expectFirstChild;
  };
  const Case cases[] = {
      {"Uninstall", "Action", "Action", "DelFile"},  // past earlier Action elements
      {"uninstall", "Action", nullptr, nullptr},     // names compare with case
      {"Insall", "Action", "Action", "File"},
      {"Insall", nullptr, "Action", "File"},
      {nullptr, "ActionDescString", "ActionDescString", "File"},
      {nullptr, "Action", "Action", "File"},  // the first Action of all
      {nullptr, nullptr, "SetupInfo", "ProductCode"},
      {"Nope", "Action", nullptr, nullptr},
      {nullptr, "action", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    std::unique_ptr<COxXmlConfigItem> item(script.FindItem(c.name, c.tag));
    const std::string label = std::string(c.name ? c.name : "(any)") + "/" + (c.tag ? c.tag : "(any)");
    if (!c.expectTag) {
      EXPECT_EQ(item.get(), nullptr) << label;
      continue;
    }
    ASSERT_NE(item.get(), nullptr) << label;
    EXPECT_STREQ(item->NameBytes(), c.expectTag) << label;
    ASSERT_NE(item->Child(0), nullptr) << label;
    EXPECT_STREQ(item->Child(0)->NameBytes(), c.expectFirstChild) << label;
    EXPECT_EQ(item->Parent(), nullptr) << label;
    EXPECT_EQ(item->EncodingIndex(), 0) << label;
    EXPECT_EQ(item->LanguageCode(), script.LanguageCode()) << label;
  }
}

TEST(ScriptFindItem, MoreThan128ChildrenFindNothing) {
  COxXmlConfigScript at, past;
  ASSERT_EQ(Prepare(&at, L"children_128.xml"), OX_OK);
  ASSERT_EQ(Prepare(&past, L"children_129.xml"), OX_OK);
  std::unique_ptr<COxXmlConfigItem> found(at.FindItem("Insall", "Action"));
  EXPECT_NE(found.get(), nullptr);
  std::unique_ptr<COxXmlConfigItem> lost(past.FindItem("Insall", "Action"));
  EXPECT_EQ(lost.get(), nullptr);
  std::unique_ptr<COxXmlConfigItem> any(past.FindItem(nullptr, nullptr));
  EXPECT_EQ(any.get(), nullptr);
}

TEST(ScriptEncoding, UnknownEncodingReadsTheAnsiCodePage) {
  COxXmlConfigScript script;
  ASSERT_EQ(Prepare(&script, L"unknown_encoding.xml"), OX_OK);
  EXPECT_EQ(script.EncodingIndex(), -1);
  // Latin-1 e-acute, read through the ANSI code page 1252 of these runs.
  EXPECT_EQ(Value(script, "Name"), L"Caf\u00e9");
}

TEST(ScriptEncoding, GbkScriptReadsBackInChinese) {
  const wchar_t* fixtures[] = {L"gbk.xml", L"gb2312.xml", L"gb18030.xml"};
  for (const wchar_t* fixture : fixtures) {
    COxXmlConfigScript script;
    ASSERT_EQ(Prepare(&script, fixture), OX_OK) << oxtest::Narrow(fixture);
    EXPECT_EQ(Value(script, "ProductName"), L"\u661f\u706b\u5b89\u5168\u63a7\u4ef6")
        << oxtest::Narrow(fixture);
    EXPECT_EQ(Value(script, "Welcome"), L"Welcome") << "English system, en_us text";
    EXPECT_EQ(scripttest::Lower(Value(script, "InstallDir")), scripttest::Lower(Pf32() + L"\\\u661f\u706b"));
    std::unique_ptr<COxXmlConfigItem> list(script.FindItem("Insall", "Action"));
    ASSERT_NE(list.get(), nullptr);
    ASSERT_NE(list->FindChild("File"), nullptr);
    COxText src;
    EXPECT_EQ(list->FindChild("File")->GetAttribute("Src", &src), OX_OK);
    EXPECT_STREQ(src.Wide(), L"\u7a0b\u5e8f\\\u4e3b\u7a0b\u5e8f.exe");
  }
}

TEST(ScriptClear, BackToEmpty) {
  COxXmlConfigScript script;
  ASSERT_EQ(Prepare(&script, L"gbk.xml"), OX_OK);
  script.Clear();
  EXPECT_EQ(script.EncodingIndex(), -1);
  EXPECT_FALSE(script.IsExpanded());
  uint32_t rc = 0;
  Value(script, "pf32", &rc);
  EXPECT_EQ(rc, OX_E_NOT_FOUND);
  EXPECT_EQ(script.ExpandVariables(), OX_E_INVALID_DATA);
  // And a new load works from there.
  ASSERT_EQ(Prepare(&script, L"product.xml"), OX_OK);
  EXPECT_EQ(Value(script, "ProductName"), L"Oxbridge Suite");
}

}  // namespace

// What the log gets for a script that fails: the failure record names the
// failing reference, and a parse failure carries the parser's line, column
// and text.
TEST(ScriptFailures, TheRecordSaysWhichAndWhere) {
  struct Case {
    const wchar_t* fixture;
    bool expand;
    const wchar_t* what;
    const wchar_t* object;
    const wchar_t* detail;
  };
  const Case cases[] = {
      {L"not_wellformed.xml", false, L"parsing the XML", L"", L"line 2, column 25: Error reading end tag."},
      {L"self_reference.xml", true, L"expanding the script's variables: a definition refers to itself",
       L"$(x)", L""},
      {L"blank_name.xml", true, L"expanding the script's variables: nothing defines", L"$( pf32 )", L""},
  };
  for (const Case& c : cases) {
    OxClearFailure();
    COxXmlConfigScript script;
    const uint32_t loaded = LoadFixture(&script, c.fixture);
    if (c.expand) {
      ASSERT_EQ(loaded, OX_OK) << oxtest::Narrow(c.fixture);
      ASSERT_EQ(script.SetBuiltinVariables(scripttest::WorkDir()), 1);
      EXPECT_NE(script.ExpandVariables(), OX_OK) << oxtest::Narrow(c.fixture);
    } else {
      EXPECT_EQ(loaded, OX_E_XML_PARSE) << oxtest::Narrow(c.fixture);
    }
    OxFailureContext failure;
    ASSERT_TRUE(OxLastFailure(&failure)) << oxtest::Narrow(c.fixture);
    EXPECT_STREQ(failure.what, c.what) << oxtest::Narrow(c.fixture);
    EXPECT_STREQ(failure.object, c.object) << oxtest::Narrow(c.fixture);
    EXPECT_STREQ(failure.detail, c.detail) << oxtest::Narrow(c.fixture);
  }
}

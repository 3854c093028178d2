// Every example of the script reference (tests/fixtures/docs/), and the demo's
// two scripts, read the way an installer reads them: load, built-ins,
// expansion, then every element of every list made into an action whose
// attributes load and whose description is filled in. A typo in an example
// (an unknown element, a missing attribute, a template that does not match)
// fails here before an author copies it.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "actions/action_registry.h"
#include "core/result_codes.h"
#include "script/ox_action.h"
#include "script/ox_action_factory.h"
#include "script/ox_setup_info.h"
#include "script/ox_text.h"
#include "script/ox_xml_config_item.h"
#include "script/ox_xml_config_script.h"
#include "tests/common/ox_test_env.h"

namespace {

const char kWorkDirectory[] = "C:\\OxDocsWork\\";
const char* const kListNames[] = {"Insall", "Install Finish", "Uninstall", "Uninstall Finish"};

std::string Ansi(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
  return out;
}

std::wstring Value(const COxXmlConfigScript& script, const char* name) {
  COxText text;
  if (script.GetValue(name, &text) != 0 || !text.Wide()) return L"(none)";
  return text.Wide();
}

struct Loaded {
  uint32_t loadCode = 0;
  uint32_t expandCode = 0;
  uint32_t actions = 0;
  std::vector<std::string> problems;  // one line per element that would fail at run time
};

Loaded Read(COxXmlConfigScript* script, const std::wstring& path) {
  Loaded result;
  result.loadCode = script->Load(Ansi(path).c_str());
  if (result.loadCode != 0) return result;
  if (script->SetBuiltinVariables(kWorkDirectory) != 1) {
    result.expandCode = OX_E_INVALID_DATA;
    return result;
  }
  result.expandCode = script->ExpandVariables();
  if (result.expandCode != 0) return result;

  COxActionFactory factory(OxBuiltinActionCreators());
  COxSetupInfo setup;
  std::unique_ptr<COxXmlConfigItem> descriptions(script->FindItem(nullptr, "ActionDescString"));
  if (!descriptions) result.problems.push_back("no ActionDescString");
  for (const char* listName : kListNames) {
    std::unique_ptr<COxXmlConfigItem> list(script->FindItem(listName, "Action"));
    if (!list) continue;
    for (uint32_t i = 0; i < list->ChildCount(); ++i) {
      COxXmlConfigItem* element = list->Child(i);
      const std::string where = std::string(listName) + " #" + std::to_string(i + 1) + " " +
                                (element->NameBytes() ? element->NameBytes() : "?");
      std::unique_ptr<IOxAction> action(factory.CreateAction(element));
      if (!action) {
        result.problems.push_back(where + ": unknown element");
        continue;
      }
      ++result.actions;
      COxText text;
      const uint32_t code =
          descriptions ? action->Describe(descriptions.get(), &setup, &text) : action->LoadAttributes(0);
      if (code != 0) {
        char hex[16];
        snprintf(hex, sizeof hex, "0x%08X", code);
        result.problems.push_back(where + ": " + hex);
      } else if (descriptions && (!text.Wide() || wcsstr(text.Wide(), L"$[") || !*text.Wide())) {
        result.problems.push_back(where + ": description not filled in");
      }
    }
  }
  return result;
}

struct Case {
  const wchar_t* path;  // below the source tree
  uint32_t expandCode;
  uint32_t actions;  // elements in the four lists, every one a known action
};

const Case kCases[] = {
    {L"tests\\fixtures\\docs\\minimal.xml", 0, 3},
    {L"tests\\fixtures\\docs\\variables.xml", 0, 0},
    {L"tests\\fixtures\\docs\\override-builtin.xml", 0, 0},
    {L"tests\\fixtures\\docs\\broken-reference.xml", OX_E_INVALID_DATA, 0},
    {L"tests\\fixtures\\docs\\files.xml", 0, 9},
    {L"tests\\fixtures\\docs\\registry.xml", 0, 15},
    {L"tests\\fixtures\\docs\\shortcuts-processes.xml", 0, 6},
    {L"tests\\fixtures\\docs\\security.xml", 0, 9},
    {L"examples\\demo\\package\\PackageFiles\\SetupScript.xml", 0, 32},
    {L"examples\\demo\\SetupScript-gbk.xml", 0, 32},
};

TEST(DocsExamples, EveryExampleLoadsAndEveryActionDescribesItself) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "example " << Ansi(c.path));
    COxXmlConfigScript script;
    Loaded loaded = Read(&script, oxtest::SourcePath(c.path));
    EXPECT_EQ(loaded.loadCode, 0u);
    EXPECT_EQ(loaded.expandCode, c.expandCode);
    EXPECT_EQ(loaded.actions, c.actions);
    for (const std::string& problem : loaded.problems) ADD_FAILURE() << problem;
  }
}

// The values the reference promises for its variables examples.
TEST(DocsExamples, VariablesResolveAsTheReferenceSays) {
  COxXmlConfigScript script;
  ASSERT_EQ(Read(&script, oxtest::FixturePath(L"docs\\variables.xml")).expandCode, 0u);
  const std::wstring pf32 = Value(script, "pf32");
  struct Expect {
    const char* name;
    std::wstring value;
  };
  const Expect expected[] = {
      {"InstallDir", pf32 + L"\\Example Works\\TJ Tools"},  // a value holding a reference: a second round
      {"ProductName", L"Tom & Jerry Tools"},                // entities read back decoded
      {"Greeting", L"Welcome to Tom & Jerry Tools"},        // inserted escaped, reads back unchanged
      {"Channel", L"stable"},                               // the last definition wins
      {"IDS_HELLO", L"Hello"},                              // the system language's text (English here)
      {"srcroot", L"C:\\OxDocsWork\\"},
  };
  for (const Expect& e : expected) {
    EXPECT_EQ(Value(script, e.name), e.value) << e.name;
  }

  COxXmlConfigScript overridden;
  ASSERT_EQ(Read(&overridden, oxtest::FixturePath(L"docs\\override-builtin.xml")).expandCode, 0u);
  EXPECT_EQ(Value(overridden, "InstallDir"), L"D:\\Apps\\Portable Pad");
  EXPECT_EQ(Value(overridden, "pf32"), L"D:\\Apps");
}

// The list name is "Insall", exactly so: a script that writes it the obvious
// way has no install list at all.
TEST(DocsExamples, TheInstallListIsFoundOnlyUnderItsOwnName) {
  COxXmlConfigScript script;
  ASSERT_EQ(Read(&script, oxtest::FixturePath(L"docs\\minimal.xml")).expandCode, 0u);
  std::unique_ptr<COxXmlConfigItem> insall(script.FindItem("Insall", "Action"));
  std::unique_ptr<COxXmlConfigItem> install(script.FindItem("Install", "Action"));
  EXPECT_NE(insall, nullptr);
  EXPECT_EQ(install, nullptr);
}

}  // namespace

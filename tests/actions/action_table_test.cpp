// The engine's creator table: every element name makes its own action class.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "actions/action_registry.h"
#include "core/result_codes.h"
#include "script/ox_action_factory.h"
#include "script/ox_script_schema.h"
#include "tests/actions/action_test_support.h"
#include "tests/common/ox_test_env.h"

using oxtest::ActionRun;
using oxtest::Element;

TEST(ActionTable, EveryElementMakesItsOwnAction) {
  // Each element with the least it needs; the description shows which class
  // answered, since each reads its own template and placeholders.
  struct Case {
    Element element;
    const char* description;
  };
  const Case cases[] = {
      {Element(L"KillProcess").Attr(L"Name", L"a.exe"), "End a.exe and a.exe"},
      {Element(L"StartProcess").Attr(L"Src", L"a.exe"), "Start a.exe Silent=\"true\" Wait=\"true\""},
      {Element(L"File").Attr(L"Src", L"a").Attr(L"Dest", L"b"), "Copy a to b"},
      {Element(L"DelFile").Attr(L"Src", L"a"), "Delete a"},
      {Element(L"DelDir").Attr(L"Src", L"a"), "Remove folder a CheckIsEmpty=\"True\""},
      {Element(L"CreateShortcut").Attr(L"RootPath", L"r").Attr(L"Name", L"n").Attr(L"Src", L"s"),
       "Shortcut r\\\\n"},
      {Element(L"AddRegister").Attr(L"Root", L"HKEY_USERS").Attr(L"SubKey", L"k").Attr(L"ValueData", L"d"),
       "Write HKEY_USERS\\k\\"},
      {Element(L"RunRegFile").Attr(L"Src", L"a.reg"), "Import a.reg ($[Src])"},
      {Element(L"DelRegister").Attr(L"Root", L"HKEY_USERS").Attr(L"SubKey", L"k"),
       "Delete HKEY_USERS\\k\\ m_b64Key=false"},
      {Element(L"AddTrustedSite").Attr(L"Url", L"*.ox.example"), "Trust *.ox.example"},
      {Element(L"DelTrustedSite").Attr(L"Url", L"*.ox.example"), "Distrust *.ox.example"},
      {Element(L"RegCertFile").Attr(L"Src", L"a.der"), "Import a.der into MY"},
      {Element(L"UnRegCert")
           .Attr(L"StoreName", L"Root")
           .Attr(L"CertType", L"RSA")
           .Attr(L"KeySpec", L"SIGNATURE"),
       "Remove RSA from Root"},
      {Element(L"SetAppTaskScheduler").Attr(L"Name", L"t").Attr(L"Type", L"Delete"), "Task t: Delete"},
  };
  for (const Case& c : cases) {
    ActionRun run(c.element);
    ASSERT_TRUE(run.Made()) << c.description;
    EXPECT_EQ(oxtest::Narrow(run.Describe()), c.description);
  }
}

TEST(ActionTable, NamesAreExactAndTheTableEnds) {
  // The fourteen element names, each once; the factory registers them in an
  // order of its own (tests/script/action_test.cpp), so this table's order is
  // free.
  const char* const names[] = {"KillProcess", "StartProcess",       "File",           "DelFile",
                               "DelDir",      "CreateShortcut",     "AddRegister",    "RunRegFile",
                               "DelRegister", "AddTrustedSite",     "DelTrustedSite", "RegCertFile",
                               "UnRegCert",   "SetAppTaskScheduler"};
  for (const wchar_t* tag : {L"file", L"FILE", L"Delfile", L"KillProcess2"}) {
    ActionRun run(Element(tag).Attr(L"Src", L"a").Attr(L"Dest", L"b"));
    EXPECT_FALSE(run.Made()) << oxtest::Narrow(tag);
  }
  int seen[14] = {};
  int count = 0;
  const OxActionCreatorEntry* entry = OxBuiltinActionCreators();
  for (; entry->elementName; ++entry, ++count) {
    ASSERT_LT(count, 14) << entry->elementName;
    const char* const* name = std::find_if(std::begin(names), std::end(names), [&](const char* n) {
      return std::strcmp(n, entry->elementName) == 0;
    });
    ASSERT_NE(name, std::end(names)) << entry->elementName << " is none of the fourteen";
    ++seen[name - std::begin(names)];
    EXPECT_NE(entry->create, nullptr) << entry->elementName;
    EXPECT_LE(std::strlen(entry->elementName), OX_FACTORY_NAME_CHARS);
  }
  EXPECT_EQ(entry->create, nullptr);
  EXPECT_EQ(count, 14);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(seen[i], 1) << names[i];
}

// oxpack check judges attributes by script/ox_script_schema.h: every
// attribute the table calls required must be one the action refuses to load
// without, and an element with just the required ones must load.
TEST(ActionTable, TheCheckersAttributeTableIsTheActionsOwn) {
  auto sample = [](OxAttributeKind kind) -> std::wstring {
    switch (kind) {
      case OxAttributeKind::kBool:
        return L"true";
      case OxAttributeKind::kNumber:
        return L"1";
      case OxAttributeKind::kOs:
        return L"os64";
      case OxAttributeKind::kRoot:
        return L"HKEY_USERS";
      case OxAttributeKind::kValueType:
        return L"REG_SZ";
      case OxAttributeKind::kStore:
        return L"MY";
      case OxAttributeKind::kTaskType:
        return L"Delete";
      case OxAttributeKind::kCertType:
        return L"RSA";
      case OxAttributeKind::kKeySpec:
        return L"SIGNATURE";
      default:
        return L"x";
    }
  };
  auto wide = [](const char* text) { return std::wstring(text, text + std::strlen(text)); };
  // An element with the required attributes, less the one named by skip
  // (or with it empty).
  auto build = [&](const OxActionSchema& schema, const char* skip, bool empty) {
    Element element(wide(schema.elementName).c_str());
    for (const OxAttributeRule* rule = schema.attributes; rule->name; ++rule) {
      const bool needed =
          rule->need != OxAttributeNeed::kOptional ||
          (std::strcmp(schema.elementName, "KillProcess") == 0 && std::strcmp(rule->name, "Name") == 0) ||
          (std::strcmp(schema.elementName, "AddRegister") == 0 && std::strcmp(rule->name, "ValueType") == 0);
      if (!needed) continue;
      if (skip && std::strcmp(rule->name, skip) == 0) {
        if (empty) element.Attr(wide(rule->name).c_str(), L"");
        continue;
      }
      element.Attr(wide(rule->name).c_str(), sample(rule->kind));
    }
    return element;
  };
  for (const char* name : OX_BUILTIN_ACTION_NAMES) {
    const OxActionSchema* schema = OxFindActionSchema(name);
    ASSERT_NE(schema, nullptr) << name;
    {
      ActionRun run(build(*schema, nullptr, false));
      ASSERT_TRUE(run.Made()) << name;
      EXPECT_EQ(run.Load(), OX_OK) << name << " with its required attributes";
    }
    for (const OxAttributeRule* rule = schema->attributes; rule->name; ++rule) {
      if (rule->need == OxAttributeNeed::kOptional) continue;
      ActionRun without(build(*schema, rule->name, false));
      EXPECT_EQ(without.Load(), OX_E_XML_NO_ATTRIBUTE) << name << " without " << rule->name;
      if (rule->need != OxAttributeNeed::kRequiredNonEmpty) continue;
      ActionRun empty(build(*schema, rule->name, true));
      EXPECT_EQ(empty.Load(), OX_E_INVALID_ARG) << name << " with " << rule->name << " empty";
    }
  }
}

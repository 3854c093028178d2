// The action protocol shared by every action, and the factory, with stand-in
// actions (the real ones live in a layer above this one).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "script/ox_action.h"
#include "script/ox_action_factory.h"
#include "script/ox_setup_info.h"
#include "script/ox_xml.h"
#include "script/ox_xml_config_item.h"
#include "support/ox_common.h"

namespace {

const char kScript[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Config>\n"
    "  <ActionDescString>\n"
    "    <File><zh_cn>\xe5\xa4\x8d\xe5\x88\xb6 $[src]</zh_cn><en_us>Copy $[src] to $[dest], not "
    "$[Src]</en_us></File>\n"
    "    <DelFile><zh_cn>\xe5\x88\xa0\xe9\x99\xa4 $[src]</zh_cn></DelFile>\n"
    "  </ActionDescString>\n"
    "  <Action name=\"Insall\">\n"
    "    <File Src=\"a.txt\" Dest=\"C:\\t\\a.txt\"/>\n"
    "    <File Dest=\"C:\\t\\b.txt\"/>\n"
    "    <File Src=\"\" Dest=\"C:\\t\\c.txt\"/>\n"
    "    <File Src=\"d\" Dest=\"e\" os=\"os64\"/>\n"
    "    <File Src=\"d\" Dest=\"e\" os=\"os32\"/>\n"
    "    <File Src=\"d\" Dest=\"e\" os=\"OS64\"/>\n"
    "    <File Src=\"d\" Dest=\"e\" os=\"os 64\"/>\n"
    "    <File Src=\"d\" Dest=\"e\" os=\"\"/>\n"
    "    <DelFile Src=\"x\" os=\"never\"/>\n"
    "    <file Src=\"lower\"/>\n"
    "    <Unknown Src=\"u\"/>\n"
    "  </Action>\n"
    "</Config>\n";

// Counts what the protocol calls, so a test sees when attributes are read.
struct Calls {
  int reads = 0;
  int runs = 0;
};

// Stand-in with File's shape: Src and Dest required, honours os.
class FakeFile : public COxAction {
 public:
  Calls* calls = nullptr;
  COxText src, dest;

 protected:
  const char* ElementName() const override { return "File"; }
  bool AcceptsOsFilter() const override { return true; }
  uint32_t ReadAttributes(const COxXmlConfigItem& item) override {
    if (calls) ++calls->reads;
    uint32_t rc = ReadRequiredText(item, "Src", &src);
    if (rc == OX_OK) rc = ReadRequiredText(item, "Dest", &dest);
    return rc;
  }
  uint32_t FillDescription(COxText* text) override {
    text->Replace(L"$[src]", src.Wide());
    text->Replace(L"$[dest]", dest.Wide());
    return OX_OK;
  }
  uint32_t Run(COxSetupInfo*) override {
    if (calls) ++calls->runs;
    return OX_OK;
  }
};

// Stand-in without an os filter: reads Src only.
class FakeDelFile : public COxAction {
 public:
  Calls* calls = nullptr;
  COxText src;

 protected:
  const char* ElementName() const override { return "DelFile"; }
  uint32_t ReadAttributes(const COxXmlConfigItem& item) override {
    if (calls) ++calls->reads;
    return ReadRequiredText(item, "Src", &src);
  }
  uint32_t FillDescription(COxText* text) override {
    text->Replace(L"$[src]", src.Wide());
    text->AppendWide(L" UnRegister=\"True\"", text->CodePage());
    return OX_OK;
  }
  uint32_t Run(COxSetupInfo*) override {
    if (calls) ++calls->runs;
    return OX_OK;
  }
};

class Protocol : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(XmlParse(kScript, sizeof(kScript) - 1, &document_), OX_OK);
    XmlFindChildElement(document_, "Config", &config_);
    ASSERT_NE(config_, nullptr);
    english_.reset(new COxXmlConfigItem(config_, 0, OX_LANG_ENGLISH, nullptr));
    french_.reset(new COxXmlConfigItem(config_, 0, OX_LANG_FRENCH, nullptr));
  }
  void TearDown() override {
    english_.reset();
    french_.reset();
    XmlFree(document_);
  }
  COxXmlConfigItem* ListItem(uint32_t index, COxXmlConfigItem* root = nullptr) {
    return (root ? root : english_.get())->FindChild("Action")->Child(index);
  }
  COxXmlConfigItem* Descriptions(COxXmlConfigItem* root = nullptr) {
    return (root ? root : english_.get())->FindChild("ActionDescString");
  }

  OxXmlNode* document_ = nullptr;
  OxXmlNode* config_ = nullptr;
  std::unique_ptr<COxXmlConfigItem> english_, french_;
  COxSetupInfo setup_;
};

TEST_F(Protocol, WithoutItem) {
  FakeFile action;
  EXPECT_EQ(action.LoadAttributes(0), OX_E_INVALID_ARG);
  EXPECT_FALSE(action.Loaded());
  COxText text(L"kept");
  EXPECT_EQ(action.Describe(Descriptions(), &setup_, &text), OX_E_INVALID_ARG);
  EXPECT_STREQ(text.Wide(), L"kept");
  EXPECT_EQ(action.Execute(&setup_), OX_E_INVALID_ARG);
}

TEST_F(Protocol, LoadsOnceUnlessForced) {
  Calls calls;
  FakeFile action;
  action.calls = &calls;
  action.AttachItem(ListItem(0));
  EXPECT_EQ(action.LoadAttributes(0), OX_OK);
  EXPECT_TRUE(action.Loaded());
  EXPECT_EQ(action.LoadAttributes(0), OX_OK);
  EXPECT_EQ(action.LoadAttributes(2), OX_OK) << "only 1 forces";
  EXPECT_EQ(calls.reads, 1);
  EXPECT_EQ(action.LoadAttributes(1), OX_OK);
  EXPECT_EQ(calls.reads, 2);
  EXPECT_STREQ(action.src.Wide(), L"a.txt");
  EXPECT_STREQ(action.dest.Wide(), L"C:\\t\\a.txt");
}

TEST_F(Protocol, ExecuteTwiceReadsOnce) {
  Calls calls;
  FakeFile action;
  action.calls = &calls;
  action.AttachItem(ListItem(0));
  COxText text;
  EXPECT_EQ(action.Describe(Descriptions(), &setup_, &text), OX_OK);
  EXPECT_EQ(action.Execute(&setup_), OX_OK);
  EXPECT_EQ(action.Execute(&setup_), OX_OK);
  EXPECT_EQ(calls.reads, 1);
  EXPECT_EQ(calls.runs, 2);
}

TEST_F(Protocol, RequiredAttributes) {
  struct Case {
    uint32_t index;
    uint32_t code;
  };
  const Case cases[] = {
      {0, OX_OK},
      {1, OX_E_XML_NO_ATTRIBUTE},  // Src absent
      {2, OX_E_INVALID_ARG},       // Src empty
  };
  for (const Case& c : cases) {
    Calls calls;
    FakeFile action;
    action.calls = &calls;
    action.AttachItem(ListItem(c.index));
    EXPECT_EQ(action.LoadAttributes(0), c.code) << c.index;
    EXPECT_EQ(action.Loaded(), c.code == OX_OK) << c.index;
    EXPECT_EQ(action.Execute(&setup_), c.code) << c.index;
    EXPECT_EQ(calls.runs, c.code == OX_OK ? 1 : 0) << c.index;
    if (c.code != OX_OK) {
      EXPECT_EQ(calls.reads, 2) << "a failed load reads again next time";
    }
  }
}

TEST_F(Protocol, OsFilter) {
  const bool os64 = OxIsOs64Bit() != 0;
  struct Case {
    uint32_t index;
    const wchar_t* os;
    bool runs;
  };
  const Case cases[] = {
      {0, L"", true},       {3, L"os64", os64},
      {4, L"os32", !os64},  {5, L"OS64", false},  // exact comparison: skipped everywhere
      {6, L"os 64", false}, {7, L"", true},       // written empty
  };
  for (const Case& c : cases) {
    Calls calls;
    FakeFile action;
    action.calls = &calls;
    action.AttachItem(ListItem(c.index));
    EXPECT_EQ(action.Execute(&setup_), OX_OK) << c.index;
    EXPECT_STREQ(action.Os().Wide(), c.os) << c.index;
    EXPECT_EQ(calls.runs, c.runs ? 1 : 0) << c.index;
  }
}

TEST_F(Protocol, ActionsWithoutFilterIgnoreOs) {
  Calls calls;
  FakeDelFile action;
  action.calls = &calls;
  action.AttachItem(ListItem(8));
  EXPECT_EQ(action.Execute(&setup_), OX_OK);
  EXPECT_EQ(calls.runs, 1);
  EXPECT_TRUE(action.Os().IsEmpty()) << "not even read";
}

TEST_F(Protocol, DescribeFillsTheTemplate) {
  struct Case {
    COxXmlConfigItem* root;
    const wchar_t* text;
  };
  const Case cases[] = {
      {english_.get(), L"Copy a.txt to C:\\t\\a.txt, not $[Src]"},  // placeholders match with case
      {french_.get(), L"\u590d\u5236 a.txt"},                       // code 3 reads zh_cn
  };
  for (const Case& c : cases) {
    FakeFile action;
    action.AttachItem(ListItem(0, c.root));
    COxText text(L"previous step");
    EXPECT_EQ(action.Describe(Descriptions(c.root), &setup_, &text), OX_OK);
    EXPECT_STREQ(text.Wide(), c.text);
  }
}

TEST_F(Protocol, DescribeWithoutTemplate) {
  // Under a description item that has no child of the element's name.
  FakeFile action;
  action.AttachItem(ListItem(0));
  COxText text(L"kept");
  COxXmlConfigItem* notDescriptions = Descriptions()->FindChild("DelFile");
  EXPECT_EQ(action.Describe(notDescriptions, &setup_, &text), OX_E_NO_DESCRIPTION);
  EXPECT_STREQ(text.Wide(), L"kept");
}

TEST_F(Protocol, DescribeNeverShowsThePreviousStep) {
  // DelFile's template has no en_us text: the description is the notes only.
  FakeDelFile action;
  action.AttachItem(ListItem(8));
  COxText text(L"Copy a.txt to C:\\t\\a.txt");
  EXPECT_EQ(action.Describe(Descriptions(), &setup_, &text), OX_OK);
  EXPECT_STREQ(text.Wide(), L" UnRegister=\"True\"");
}

// ---- the factory --------------------------------------------------------------

template <int N>
class Stand : public COxAction {
 public:
  static IOxAction* Create() { return new Stand<N>(); }

 protected:
  const char* ElementName() const override { return OX_BUILTIN_ACTION_NAMES[N]; }
  uint32_t ReadAttributes(const COxXmlConfigItem&) override { return OX_OK; }
  uint32_t FillDescription(COxText*) override { return OX_OK; }
  uint32_t Run(COxSetupInfo*) override { return 1000 + N; }
};

IOxAction* MakeFile() { return new FakeFile(); }

const OxActionCreatorEntry kAllFourteen[] = {
    // Out of order on purpose: the factory keeps its own order.
    {"SetAppTaskScheduler", Stand<13>::Create},
    {"KillProcess", Stand<0>::Create},
    {"StartProcess", Stand<1>::Create},
    {"File", Stand<2>::Create},
    {"DelFile", Stand<3>::Create},
    {"DelDir", Stand<4>::Create},
    {"CreateShortcut", Stand<5>::Create},
    {"AddRegister", Stand<6>::Create},
    {"RunRegFile", Stand<7>::Create},
    {"DelRegister", Stand<8>::Create},
    {"AddTrustedSite", Stand<9>::Create},
    {"DelTrustedSite", Stand<10>::Create},
    {"RegCertFile", Stand<11>::Create},
    {"UnRegCert", Stand<12>::Create},
    {"NotAnAction", Stand<0>::Create},
    {nullptr, nullptr},
};

TEST(Factory, RegistersTheFourteenNamesInOrder) {
  const char* const expected[] = {"KillProcess", "StartProcess",       "File",           "DelFile",
                                  "DelDir",      "CreateShortcut",     "AddRegister",    "RunRegFile",
                                  "DelRegister", "AddTrustedSite",     "DelTrustedSite", "RegCertFile",
                                  "UnRegCert",   "SetAppTaskScheduler"};
  COxActionFactory factory(kAllFourteen);
  ASSERT_EQ(factory.EntryCount(), 14u) << "names outside the fourteen are not registered";
  for (uint32_t i = 0; i < 14; ++i) {
    EXPECT_STREQ(factory.EntryName(i), expected[i]) << i;
    EXPECT_NE(factory.EntryCreator(i), nullptr) << i;
  }
  EXPECT_EQ(factory.EntryName(14), nullptr);
}

TEST(Factory, EveryNameMakesItsAction) {
  COxActionFactory factory(kAllFourteen);
  for (uint32_t i = 0; i < OX_BUILTIN_ACTION_COUNT; ++i) {
    std::string xml = std::string("<?xml version=\"1.0\"?><") + OX_BUILTIN_ACTION_NAMES[i] + " Src=\"s\"/>";
    OxXmlNode* document = nullptr;
    ASSERT_EQ(XmlParse(xml.c_str(), static_cast<uint32_t>(xml.size()), &document), OX_OK);
    OxXmlNode* element = nullptr;
    XmlFirstChildElement(document, &element);
    COxXmlConfigItem item(element, 0, 1, nullptr);
    std::unique_ptr<IOxAction> action(factory.CreateAction(&item));
    ASSERT_NE(action.get(), nullptr) << OX_BUILTIN_ACTION_NAMES[i];
    EXPECT_EQ(action->Item(), &item) << OX_BUILTIN_ACTION_NAMES[i];
    COxSetupInfo setup;
    EXPECT_EQ(action->Execute(&setup), 1000u + i)
        << "the class registered for " << OX_BUILTIN_ACTION_NAMES[i];
    action.reset();
    XmlFree(document);
  }
}

TEST(Factory, NamesWithoutACreatorAndUnknownNamesMakeNothing) {
  const OxActionCreatorEntry onlyFile[] = {{"File", MakeFile}, {nullptr, nullptr}};
  COxActionFactory factory(onlyFile);
  EXPECT_EQ(factory.EntryCount(), 14u) << "all fourteen names, most without a creator";
  const char xml[] =
      "<?xml version=\"1.0\"?><L><File Src=\"a\" Dest=\"b\"/><file/><DelFile Src=\"x\"/><Unknown/></L>";
  OxXmlNode* document = nullptr;
  ASSERT_EQ(XmlParse(xml, sizeof(xml) - 1, &document), OX_OK);
  OxXmlNode* list = nullptr;
  XmlFirstChildElement(document, &list);
  {
    COxXmlConfigItem item(list, 0, 1, nullptr);
    struct Case {
      uint32_t child;
      bool made;
    };
    const Case cases[] = {{0, true}, {1, false}, {2, false}, {3, false}};
    for (const Case& c : cases) {
      std::unique_ptr<IOxAction> action(factory.CreateAction(item.Child(c.child)));
      EXPECT_EQ(action.get() != nullptr, c.made) << item.Child(c.child)->NameBytes();
    }
    EXPECT_EQ(factory.CreateAction(nullptr), nullptr);
    COxXmlConfigItem empty(nullptr, 0, 1, nullptr);
    EXPECT_EQ(factory.CreateAction(&empty), nullptr);
  }
  XmlFree(document);

  COxActionFactory none(nullptr);
  EXPECT_EQ(none.EntryCount(), 14u);
}

TEST(Factory, TableHoldsAtMost256Entries) {
  COxActionFactory factory(kAllFourteen);
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("Extra" + std::to_string(i));
  for (const std::string& name : names) factory.Register(name.c_str(), MakeFile);
  EXPECT_EQ(factory.EntryCount(), 256u);
  EXPECT_STREQ(factory.EntryName(255), "Extra241");
}

TEST(Factory, NamesLongerThan64AreRefused) {
  COxActionFactory factory(nullptr);
  const std::string longest(64, 'N');
  const std::string tooLong(65, 'N');
  factory.Register(longest.c_str(), MakeFile);
  factory.Register(tooLong.c_str(), MakeFile);
  factory.Register("", MakeFile);
  factory.Register(nullptr, MakeFile);
  ASSERT_EQ(factory.EntryCount(), 15u);
  EXPECT_EQ(std::string(factory.EntryName(14)), longest);
}

}  // namespace

// COxXmlConfigItem: the subtree, attribute readers and localized texts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "script/ox_xml.h"
#include "script/ox_xml_config_item.h"
#include "tests/common/ox_test_env.h"

namespace {

const char kDocument[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Config>\n"
    "  <Action name=\"Insall\">\n"
    "    <File Src=\"a.txt\" Dest=\"\" Number=\"12abc\" Flag=\"TRUE\" "
    "Chinese=\"\xe4\xb8\xad\xe6\x96\x87\"/>\n"
    "    <DelDir Src=\"b\"><!-- not an element --><Inner/>text<Inner2/></DelDir>\n"
    "  </Action>\n"
    "  <ActionDescString>\n"
    "    "
    "<File><zh_cn>\xe5\xa4\x8d\xe5\x88\xb6</zh_cn><zh_tw>\xe8\xa4\x87\xe8\xa3\xbd</zh_tw><en_us>Copy</"
    "en_us></File>\n"
    "    <Own>own text<en_us>not this</en_us></Own>\n"
    "    <Twice><en_us>first</en_us><en_us>second</en_us></Twice>\n"
    "    <OnlyEnglish><en_us>English</en_us></OnlyEnglish>\n"
    "  </ActionDescString>\n"
    "</Config>\n";

class Item : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(XmlParse(kDocument, sizeof(kDocument) - 1, &document_), OX_OK);
    OxXmlNode* config = nullptr;
    ASSERT_EQ(XmlFindChildElement(document_, "Config", &config), OX_OK);
    ASSERT_NE(config, nullptr);
    config_ = config;
  }
  void TearDown() override {
    if (document_) XmlFree(document_);
  }
  std::unique_ptr<COxXmlConfigItem> Make(uint32_t languageCode = 1) {
    return std::unique_ptr<COxXmlConfigItem>(new COxXmlConfigItem(config_, 0, languageCode, nullptr));
  }
  COxXmlConfigItem* File(COxXmlConfigItem* root) { return root->FindChild("Action")->FindChild("File"); }
  OxXmlNode* document_ = nullptr;
  OxXmlNode* config_ = nullptr;
};

TEST_F(Item, BuildsTheWholeSubtreeOfElements) {
  auto root = Make();
  ASSERT_EQ(root->ChildCount(), 2u);
  COxXmlConfigItem* action = root->Child(0);
  EXPECT_STREQ(action->NameBytes(), "Action");
  EXPECT_EQ(action->Parent(), root.get());
  ASSERT_EQ(action->ChildCount(), 2u);
  COxXmlConfigItem* delDir = action->Child(1);
  EXPECT_STREQ(delDir->NameBytes(), "DelDir");
  ASSERT_EQ(delDir->ChildCount(), 2u) << "comment and text are not children";
  EXPECT_STREQ(delDir->Child(0)->NameBytes(), "Inner");
  EXPECT_STREQ(delDir->Child(1)->NameBytes(), "Inner2");
  EXPECT_EQ(delDir->Child(2), nullptr);
  EXPECT_EQ(root->Cursor(), 0u);
}

TEST_F(Item, FindChildIsExact) {
  auto root = Make();
  COxXmlConfigItem* action = root->FindChild("Action");
  ASSERT_NE(action, nullptr);
  EXPECT_NE(action->FindChild("File"), nullptr);
  EXPECT_EQ(action->FindChild("file"), nullptr);
  EXPECT_EQ(action->FindChild("Fil"), nullptr);
  EXPECT_EQ(action->FindChild(nullptr), nullptr);
}

TEST_F(Item, GetAttribute) {
  auto root = Make();
  COxXmlConfigItem* file = File(root.get());
  COxText value(L"before");
  EXPECT_EQ(file->GetAttribute("Missing", &value), OX_E_XML_NO_ATTRIBUTE);
  EXPECT_STREQ(value.Wide(), L"before") << "absent leaves the text";
  EXPECT_EQ(file->GetAttribute("Src", &value), OX_OK);
  EXPECT_STREQ(value.Wide(), L"a.txt");
  EXPECT_EQ(file->GetAttribute("Dest", &value), OX_OK);
  EXPECT_TRUE(value.IsEmpty()) << "an empty value empties the text";
  EXPECT_EQ(file->GetAttribute("Chinese", &value), OX_OK);
  EXPECT_STREQ(value.Wide(), L"\u4e2d\u6587");
  EXPECT_EQ(file->GetAttribute("src", &value), OX_E_XML_NO_ATTRIBUTE) << "names compare with case";
}

TEST_F(Item, GetAttributeUInt) {
  struct Case {
    const char* text;
    uint32_t value;
  };
  const Case cases[] = {
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"0", 0},
      {"  7", 7},
      {"+5", 5},
      {"-3", 0},
      {"007", 7},
      {"0x10", 0},
      {"4294967295", 4294967295u},
      {"4294967296", 4294967295u},
      {"99999999999999999999999", 4294967295u},
      {"12 34", 12},
  };
  for (const Case& c : cases) {
    std::string xml = std::string("<?xml version=\"1.0\"?><File N=\"") + c.text + "\"/>";
    OxXmlNode* document = nullptr;
    ASSERT_EQ(XmlParse(xml.c_str(), static_cast<uint32_t>(xml.size()), &document), OX_OK) << c.text;
    OxXmlNode* element = nullptr;
    XmlFindChildElement(document, "File", &element);
    COxXmlConfigItem item(element, 0, 1, nullptr);
    EXPECT_EQ(item.GetAttributeUInt("N"), c.value) << "\"" << c.text << "\"";
    EXPECT_EQ(item.GetAttributeUInt("Absent"), 0u);
    XmlFree(document);
  }
}

TEST_F(Item, GetAttributeBool) {
  struct Case {
    const char* text;
    int32_t withDefault0;
    int32_t withDefault1;
  };
  const Case cases[] = {
      {"true", 1, 1}, {"TRUE", 1, 1}, {"True", 1, 1},  {"tRuE", 1, 1},  {"yes", 0, 0},
      {"1", 0, 0},    {"", 0, 0},     {"false", 0, 0}, {" true", 0, 0}, {"truex", 0, 0},
  };
  for (const Case& c : cases) {
    std::string xml = std::string("<?xml version=\"1.0\"?><DelDir B=\"") + c.text + "\"/>";
    OxXmlNode* document = nullptr;
    ASSERT_EQ(XmlParse(xml.c_str(), static_cast<uint32_t>(xml.size()), &document), OX_OK) << c.text;
    OxXmlNode* element = nullptr;
    XmlFindChildElement(document, "DelDir", &element);
    COxXmlConfigItem item(element, 0, 1, nullptr);
    EXPECT_EQ(item.GetAttributeBool("B", false), c.withDefault0) << "\"" << c.text << "\"";
    EXPECT_EQ(item.GetAttributeBool("B", true), c.withDefault1) << "\"" << c.text << "\"";
    EXPECT_EQ(item.GetAttributeBool("Absent", false), 0);
    EXPECT_EQ(item.GetAttributeBool("Absent", true), 1) << "absent gives the default";
    XmlFree(document);
  }
}

TEST_F(Item, GetTextChoosesTheLanguageChild) {
  struct Case {
    uint32_t languageCode;
    const wchar_t* text;
  };
  const Case cases[] = {
      {0, L"\u590d\u5236"},  // zh_cn
      {1, L"Copy"},
      {2, L"\u8907\u88fd"},  // zh_tw
      {3, L"\u590d\u5236"},  // French systems read zh_cn
      {4, L"Copy"},          // 4 to 11: English, as the stores choose
      {5, L"Copy"},
      {11, L"Copy"},
      {12, L"\u590d\u5236"},  // above 11: zh_cn
      {0xFFFFFFFFu, L"\u590d\u5236"},
  };
  for (const Case& c : cases) {
    auto root = Make(c.languageCode);
    COxXmlConfigItem* file = root->FindChild("ActionDescString")->FindChild("File");
    COxText text;
    EXPECT_EQ(file->GetText(&text), OX_OK) << c.languageCode;
    EXPECT_STREQ(text.Wide(), c.text) << c.languageCode;
  }
}

TEST_F(Item, GetTextPrefersOwnTextAndLetsTheLastChildWin) {
  auto root = Make(1);
  COxXmlConfigItem* descriptions = root->FindChild("ActionDescString");
  COxText text;
  EXPECT_EQ(descriptions->FindChild("Own")->GetText(&text), OX_OK);
  EXPECT_STREQ(text.Wide(), L"own text");
  EXPECT_EQ(descriptions->FindChild("Twice")->GetText(&text), OX_OK);
  EXPECT_STREQ(text.Wide(), L"second");

  auto chinese = Make(0);
  COxText kept(L"kept");
  EXPECT_EQ(chinese->FindChild("ActionDescString")->FindChild("OnlyEnglish")->GetText(&kept), OX_OK);
  EXPECT_STREQ(kept.Wide(), L"kept") << "no child of the language leaves the text";
}

TEST_F(Item, WithoutElement) {
  COxXmlConfigItem item(nullptr, 0, 1, nullptr);
  COxText text(L"kept");
  EXPECT_EQ(item.GetAttribute("Src", &text), OX_OK);
  EXPECT_STREQ(text.Wide(), L"kept");
  EXPECT_EQ(item.GetText(&text), OX_OK);
  EXPECT_STREQ(text.Wide(), L"kept");
  EXPECT_EQ(item.GetAttributeUInt("N"), 0u);
  EXPECT_EQ(item.GetAttributeBool("B", true), 1);
  EXPECT_EQ(item.GetAttributeBool("B", false), 0);
  EXPECT_EQ(item.ChildCount(), 0u);
  EXPECT_EQ(item.FindChild("File"), nullptr);
  EXPECT_EQ(item.NameBytes(), nullptr);
  EXPECT_EQ(item.GetName(&text), OX_E_INVALID_ARG);
}

TEST_F(Item, ValuesComeOutOfTheScriptCodePage) {
  // The same bytes read as GBK (index 1) are different characters.
  const char xml[] = "<?xml version=\"1.0\" encoding=\"gbk\"?><File Src=\"\xd6\xd0\xce\xc4\"/>";
  OxXmlNode* document = nullptr;
  ASSERT_EQ(XmlParse(xml, sizeof(xml) - 1, &document), OX_OK);
  OxXmlNode* element = nullptr;
  XmlFindChildElement(document, "File", &element);
  COxXmlConfigItem item(element, 1, 1, nullptr);
  EXPECT_EQ(item.CodePage(), 936u);
  COxText src;
  EXPECT_EQ(item.GetAttribute("Src", &src), OX_OK);
  EXPECT_STREQ(src.Wide(), L"\u4e2d\u6587");
  XmlFree(document);
}

}  // namespace

// The XML access layer, the escaping of values and the name/value stores.
#include <gtest/gtest.h>

#include <string>

#include "script/ox_xml.h"
#include "script/ox_xml_escape.h"
#include "script/ox_xml_store.h"

namespace {

struct Doc {
  explicit Doc(const std::string& text) {
    rc = XmlParse(text.c_str(), static_cast<uint32_t>(text.size()), &node);
  }
  ~Doc() {
    if (node) XmlFree(node);
  }
  OxXmlNode* node = nullptr;
  uint32_t rc = 0;
};

std::string Escaped(const char* value) {
  std::string out(OxXmlEscapedLength(value), '\0');
  OxXmlEscapeInto(value, &out[0]);
  return out;
}

TEST(XmlEncoding, TableComparesIgnoringCase) {
  struct Case {
    const char* name;
    int32_t index;
    uint32_t codePage;
  };
  const Case cases[] = {
      {"utf-8", 0, 65001}, {"UTF-8", 0, 65001}, {"gbk", 1, 936},    {"GBK", 1, 936}, {"GB18030", 2, 936},
      {"gb18030", 2, 936}, {"gb2312", 3, 936},  {"GB2312", 3, 936}, {"utf8", -1, 0}, {"ISO-8859-1", -1, 0},
      {"", -1, 0},         {nullptr, -1, 0},    {"gbk ", -1, 0},
  };
  for (const Case& c : cases) {
    const char* label = c.name ? c.name : "(null)";
    EXPECT_EQ(OxScriptEncodingIndex(c.name), c.index) << label;
    EXPECT_EQ(OxScriptCodePage(OxScriptEncodingIndex(c.name)), c.codePage) << label;
    if (c.name) {
      Doc doc(std::string("<?xml version=\"1.0\" encoding=\"") + c.name + "\"?><Config/>");
      ASSERT_EQ(doc.rc, OX_OK) << label;
      int32_t index = 99;
      EXPECT_EQ(XmlGetEncoding(doc.node, &index), OX_OK) << label;
      EXPECT_EQ(index, c.index) << label;
    }
  }
}

TEST(XmlParse, Codes) {
  struct Case {
    const char* text;
    uint32_t code;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\"?><Config/>", OX_OK},
      {"<?xml version=\"1.0\"?><Config>", OX_E_XML_PARSE},
      {"<?xml version=\"1.0\"?><a></b>", OX_E_XML_PARSE},
      {"", OX_E_XML_PARSE},
  };
  for (const Case& c : cases) {
    Doc doc(c.text);
    EXPECT_EQ(doc.rc, c.code) << c.text;
    EXPECT_EQ(doc.node != nullptr, c.code == OX_OK) << c.text;
  }
  OxXmlNode* node = nullptr;
  EXPECT_EQ(XmlParse(nullptr, 3, &node), OX_E_INVALID_ARG);
  EXPECT_EQ(XmlParse("<a/>", 4, nullptr), OX_E_INVALID_ARG);
}

TEST(XmlParse, ReadsOnlyTheGivenLength) {
  const char text[] = "<?xml version=\"1.0\"?><Config/><broken";
  OxXmlNode* node = nullptr;
  ASSERT_EQ(XmlParse(text, static_cast<uint32_t>(strlen(text) - strlen("<broken")), &node), OX_OK);
  XmlFree(node);
  EXPECT_EQ(XmlParse(text, static_cast<uint32_t>(strlen(text)), &node), OX_E_XML_PARSE);
}

TEST(XmlGetEncoding, DeclarationMustComeFirst) {
  Doc comment("<!-- first --><?xml version=\"1.0\" encoding=\"utf-8\"?><Config/>");
  ASSERT_EQ(comment.rc, OX_OK);
  int32_t index = 0;
  EXPECT_EQ(XmlGetEncoding(comment.node, &index), OX_E_INVALID_DATA);
  Doc none("<Config/>");
  EXPECT_EQ(XmlGetEncoding(none.node, &index), OX_E_INVALID_DATA);
  EXPECT_EQ(XmlGetEncoding(nullptr, &index), OX_E_INVALID_ARG);
}

TEST(XmlNewDocument, CarriesTheTableName) {
  for (int32_t index : {0, 1, 2, 3, -1, 7}) {
    OxXmlNode* document = nullptr;
    ASSERT_EQ(XmlNewDocument(index, &document), OX_OK);
    int32_t read = 99;
    EXPECT_EQ(XmlGetEncoding(document, &read), OX_OK);
    EXPECT_EQ(read, index >= 0 && index <= 3 ? index : -1) << index;
    uint32_t count = 5;
    EXPECT_EQ(XmlChildElements(document, nullptr, &count), OX_OK);
    EXPECT_EQ(count, 0u) << "only a declaration";
    XmlFree(document);
  }
  EXPECT_EQ(XmlNewDocument(0, nullptr), OX_E_INVALID_ARG);
  EXPECT_EQ(XmlFree(nullptr), OX_E_INVALID_ARG);
}

TEST(XmlReading, ChildElementsSkipOtherNodes) {
  Doc doc("<?xml version=\"1.0\"?><R>t<!--c--><A/>x<B/><C/></R>");
  ASSERT_EQ(doc.rc, OX_OK);
  OxXmlNode* root = nullptr;
  ASSERT_EQ(XmlFindChild(doc.node, "R", &root), OX_OK);
  ASSERT_NE(root, nullptr);
  uint32_t count = 0;
  EXPECT_EQ(XmlChildElements(root, nullptr, &count), OX_OK);
  EXPECT_EQ(count, 3u);

  OxXmlNode* small[2] = {};
  count = 2;
  EXPECT_EQ(XmlChildElements(root, small, &count), OX_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(count, 3u) << "the size needed comes back";

  OxXmlNode* all[3] = {};
  count = 3;
  ASSERT_EQ(XmlChildElements(root, all, &count), OX_OK);
  const char* names[3] = {};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(XmlName(all[i], &names[i]), OX_OK);
  EXPECT_STREQ(names[0], "A");
  EXPECT_STREQ(names[1], "B");
  EXPECT_STREQ(names[2], "C");
  EXPECT_EQ(XmlChildElements(nullptr, nullptr, &count), OX_E_INVALID_ARG);
}

TEST(XmlReading, FindNameTextAttribute) {
  Doc doc("<?xml version=\"1.0\"?><R><A k=\"v\" e=\"\">text</A><B><C/></B><D/></R>");
  ASSERT_EQ(doc.rc, OX_OK);
  OxXmlNode* root = nullptr;
  XmlFindChild(doc.node, "R", &root);
  OxXmlNode* a = nullptr;
  OxXmlNode* missing = reinterpret_cast<OxXmlNode*>(1);
  EXPECT_EQ(XmlFindChild(root, "A", &a), OX_OK);
  EXPECT_EQ(XmlFindChild(root, "Z", &missing), OX_OK) << "absence is no error";
  EXPECT_EQ(missing, nullptr);

  const char* text = nullptr;
  EXPECT_EQ(XmlText(a, &text), OX_OK);
  EXPECT_STREQ(text, "text");
  OxXmlNode* b = nullptr;
  XmlFindChild(root, "B", &b);
  text = "x";
  EXPECT_EQ(XmlText(b, &text), OX_OK);
  EXPECT_EQ(text, nullptr) << "first child is an element, not text";

  const char* value = nullptr;
  EXPECT_EQ(XmlAttribute(a, "k", &value), OX_OK);
  EXPECT_STREQ(value, "v");
  EXPECT_EQ(XmlAttribute(a, "e", &value), OX_OK);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(XmlAttribute(a, "K", &value), OX_E_XML_NO_ATTRIBUTE);

  // A text node is not an element.
  OxXmlNode* textNode = nullptr;
  XmlFindChild(a, "text", &textNode);
  ASSERT_NE(textNode, nullptr);
  const char* name = nullptr;
  EXPECT_EQ(XmlName(textNode, &name), OX_E_INVALID_ARG);
  EXPECT_EQ(XmlText(textNode, &text), OX_E_INVALID_ARG);
  EXPECT_EQ(XmlAttribute(textNode, "k", &value), OX_E_INVALID_ARG);
  OxXmlNode* element = nullptr;
  EXPECT_EQ(XmlFindChildElement(a, "text", &element), OX_OK);
  EXPECT_EQ(element, nullptr) << "only elements";
}

TEST(XmlWriting, AddChildAndSetText) {
  OxXmlNode* document = nullptr;
  ASSERT_EQ(XmlNewDocument(0, &document), OX_OK);
  OxXmlNode* withText = nullptr;
  OxXmlNode* without = nullptr;
  ASSERT_EQ(XmlAddChild(document, "a", "1", &withText), OX_OK);
  ASSERT_EQ(XmlAddChild(document, "b", nullptr, &without), OX_OK);
  const char* text = nullptr;
  XmlText(withText, &text);
  EXPECT_STREQ(text, "1");
  XmlText(without, &text);
  EXPECT_EQ(text, nullptr);

  EXPECT_EQ(XmlSetText(withText, "2"), OX_OK);
  XmlText(withText, &text);
  EXPECT_STREQ(text, "2");
  EXPECT_EQ(XmlSetText(without, "3"), OX_OK);
  XmlText(without, &text);
  EXPECT_STREQ(text, "3");
  EXPECT_EQ(XmlSetText(withText, nullptr), OX_E_INVALID_ARG);
  EXPECT_EQ(XmlAddChild(nullptr, "c", nullptr, nullptr), OX_E_INVALID_ARG);
  XmlFree(document);
}

TEST(XmlEscape, FiveCharactersAndExistingEntities) {
  struct Case {
    const char* value;
    const char* escaped;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a&b", "a&amp;b"},
      {"a<b>c", "a&lt;b&gt;c"},
      {"\"q\" 'a'", "&quot;q&quot; &apos;a&apos;"},
      {"&lt;", "&lt;"},
      {"&amp;&gt;&quot;&apos;", "&amp;&gt;&quot;&apos;"},
      {"&lt", "&amp;lt"},
      {"&foo;", "&amp;foo;"},
      {"&", "&amp;"},
      {"&#60;", "&amp;#60;"},
      {"C:\\Program Files (x86)\\$[src]", "C:\\Program Files (x86)\\$[src]"},
      {"\xd6\xd0\xce\xc4", "\xd6\xd0\xce\xc4"},  // GBK bytes pass unchanged
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Escaped(c.value), c.escaped) << c.value;
}

TEST(XmlStore, AddSetLookup) {
  OxXmlNode* store = nullptr;
  ASSERT_EQ(XmlNewDocument(0, &store), OX_OK);
  const char* value = nullptr;
  EXPECT_FALSE(OxStoreLookup(store, "a", &value));
  EXPECT_FALSE(OxStoreLookup(store, "", &value)) << "the declaration is no entry";

  ASSERT_EQ(OxStoreAdd(store, "a", "1"), OX_OK);
  ASSERT_EQ(OxStoreAdd(store, "a", "2"), OX_OK);
  ASSERT_TRUE(OxStoreLookup(store, "a", &value));
  EXPECT_STREQ(value, "1") << "lookups take the first entry";

  ASSERT_EQ(OxStoreSet(store, "a", "3"), OX_OK);
  ASSERT_TRUE(OxStoreLookup(store, "a", &value));
  EXPECT_STREQ(value, "3");

  EXPECT_EQ(OxStoreSet(store, "a", nullptr), OX_OK) << "an empty value onto a name is no failure";
  ASSERT_TRUE(OxStoreLookup(store, "a", &value));
  EXPECT_STREQ(value, "3") << "and keeps the value";

  ASSERT_EQ(OxStoreSet(store, "e", nullptr), OX_OK);
  ASSERT_TRUE(OxStoreLookup(store, "e", &value));
  EXPECT_STREQ(value, "");
  ASSERT_EQ(OxStoreSet(store, "e", "now"), OX_OK);
  ASSERT_TRUE(OxStoreLookup(store, "e", &value));
  EXPECT_STREQ(value, "now");
  EXPECT_FALSE(OxStoreLookup(store, "A", &value)) << "names compare with case";
  XmlFree(store);
}

}  // namespace

// The language the stores and items choose, on a system of the language the
// runner started this binary with (one binary per locale).
#include <gtest/gtest.h>

#include <memory>

#include "script/ox_xml_config_item.h"
#include "script/ox_xml_config_script.h"
#include "support/ox_common.h"
#include "tests/script/script_test_util.h"

using scripttest::Prepare;
using scripttest::Value;

namespace {

struct Expectation {
  uint32_t languageCode;
  const wchar_t* title;        // CustomString Title in product.xml
  const wchar_t* gbkWelcome;   // CustomString Welcome in gbk.xml
  const wchar_t* gbkFileText;  // ActionDescString File, through an item
  bool onlyChineseDefined;
};

// zh_CN, zh_TW, ja_JP and de_DE systems; the last two have no texts of their
// own in a script and read English.
const Expectation kExpectations[] = {
    {OX_LANG_CHINESE_SIMPLIFIED, L"\u4e2d\u6587\u6807\u9898",
     L"\u6b22\u8fce\u5b89\u88c5\u661f\u706b\u5b89\u5168\u63a7\u4ef6", L"\u6b63\u5728\u590d\u5236 $[src]",
     true},
    {OX_LANG_CHINESE_TRADITIONAL, L"\u4e2d\u6587\u6a19\u984c", L"\u6b61\u8fce\u5b89\u88dd", L"", false},
    {OX_LANG_JAPANESE, L"English title of Oxbridge Suite", L"Welcome", L"Copying $[src]", false},
    {OX_LANG_GERMAN, L"English title of Oxbridge Suite", L"Welcome", L"Copying $[src]", false},
};

const Expectation* ForThisSystem(uint32_t code) {
  for (const Expectation& e : kExpectations)
    if (e.languageCode == code) return &e;
  return nullptr;
}

TEST(ScriptLanguage, StoresAndItemsUseTheSystemLanguage) {
  uint32_t code = 99;
  ASSERT_EQ(OxGetSystemLanguage(&code), OX_OK);
  const Expectation* expected = ForThisSystem(code);
  ASSERT_NE(expected, nullptr) << "language code " << code << " has no expectations here";

  COxXmlConfigScript product;
  ASSERT_EQ(Prepare(&product, L"product.xml"), OX_OK);
  EXPECT_EQ(product.LanguageCode(), code);
  EXPECT_EQ(Value(product, "Title"), expected->title);
  EXPECT_EQ(Value(product, "language"), std::to_wstring(code));
  uint32_t rc = 0;
  Value(product, "OnlyChinese", &rc);
  EXPECT_EQ(rc == OX_OK, expected->onlyChineseDefined);

  COxXmlConfigScript gbk;
  ASSERT_EQ(Prepare(&gbk, L"gbk.xml"), OX_OK);
  EXPECT_EQ(Value(gbk, "Welcome"), expected->gbkWelcome);
  EXPECT_EQ(Value(gbk, "ProductName"), L"\u661f\u706b\u5b89\u5168\u63a7\u4ef6");

  std::unique_ptr<COxXmlConfigItem> descriptions(gbk.FindItem(nullptr, "ActionDescString"));
  ASSERT_NE(descriptions.get(), nullptr);
  ASSERT_NE(descriptions->FindChild("File"), nullptr);
  COxText text;
  EXPECT_EQ(descriptions->FindChild("File")->GetText(&text), OX_OK);
  EXPECT_STREQ(text.Wide(), expected->gbkFileText);
}

}  // namespace

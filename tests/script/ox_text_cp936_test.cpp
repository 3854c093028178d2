// The text holder on a Simplified Chinese system, where the ANSI code page is
// 936: GBK bytes read through CP_ACP, and the ANSI form is GBK.
#include <gtest/gtest.h>

#include <windows.h>

#include "script/ox_text.h"

TEST(OxTextCp936, RunsUnderTheChineseCodePage) {
  // Every expectation below about the ANSI form assumes this.
  ASSERT_EQ(936u, GetACP());
}

TEST(OxTextCp936, AnsiFormIsGbk) {
  struct Case {
    const char* what;
    void (*make)(COxText&);
  };
  const Case cases[] = {
      {"AssignBytes of GBK bytes", [](COxText& t) { t.AssignBytes("\xd6\xd0\xce\xc4"); }},
      {"AppendBytes in CP_ACP", [](COxText& t) { t.AppendBytes("\xd6\xd0\xce\xc4", 0); }},
      {"AppendBytes in 936", [](COxText& t) { t.AppendBytes("\xd6\xd0\xce\xc4", 936); }},
      {"AssignWide", [](COxText& t) { t.AssignWide(L"\u4e2d\u6587"); }},
      {"AppendBytes of UTF-8", [](COxText& t) { t.AppendBytes("\xe4\xb8\xad\xe6\x96\x87", 65001); }},
  };
  for (const Case& c : cases) {
    COxText text;
    c.make(text);
    EXPECT_STREQ(L"\u4e2d\u6587", text.Wide()) << c.what;
    EXPECT_STREQ("\xd6\xd0\xce\xc4", text.Ansi()) << c.what;
    EXPECT_STREQ("\xe4\xb8\xad\xe6\x96\x87", text.Bytes()) << c.what;
    EXPECT_EQ(65001u, text.CodePage()) << c.what;
  }
}

TEST(OxTextCp936, CharacterOutsideGbk) {
  // Thai ko kai has no GBK form: substituted in the ANSI form, kept in the
  // others.
  COxText text;
  text.AssignWide(L"\u4e2d\u0e01");
  EXPECT_STREQ(L"\u4e2d\u0e01", text.Wide());
  EXPECT_STREQ("\xd6\xd0?", text.Ansi());
  EXPECT_STREQ("\xe4\xb8\xad\xe0\xb8\x81", text.Bytes());
}

TEST(OxTextCp936, ByteFormInTheAnsiCodePage) {
  // SetCodePage(CP_ACP) gives the same bytes as the ANSI form.
  COxText text(L"\u5b89\u88c5 setup");
  ASSERT_TRUE(text.SetCodePage(0));
  EXPECT_STREQ(text.Ansi(), text.Bytes());
  EXPECT_STREQ("\xb0\xb2\xd7\xb0 setup", text.Bytes());
  EXPECT_EQ(0u, text.CodePage());
}

TEST(OxTextCp936, NumbersPrintTheSameEverywhere) {
  COxText number(2026);
  EXPECT_STREQ(L"2026", number.Wide());
  EXPECT_STREQ("2026", number.Ansi());
}

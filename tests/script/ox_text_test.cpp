// The text holder under a Western ANSI code page (1252): the three forms,
// the empty state, assignment, code-page changes and replacement.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "script/ox_text.h"

namespace {

// The holder's three forms and code page, for one comparison per case.
void ExpectForms(const COxText& text, const wchar_t* wide, const char* ansi, const char* bytes,
                 uint32_t codePage, const char* what) {
  EXPECT_STREQ(wide, text.Wide()) << what;
  EXPECT_STREQ(ansi, text.Ansi()) << what;
  EXPECT_STREQ(bytes, text.Bytes()) << what;
  EXPECT_EQ(codePage, text.CodePage()) << what;
}

void ExpectEmpty(const COxText& text, const char* what) {
  ExpectForms(text, L"", "", "", 65001, what);
  EXPECT_TRUE(text.IsEmpty()) << what;
  EXPECT_EQ(0u, text.WideLength()) << what;
}

}  // namespace

TEST(OxText, RunsUnderTheWesternCodePage) {
  // Every expectation below about the ANSI form assumes this.
  ASSERT_EQ(1252u, GetACP());
}

TEST(OxText, NewAndClearedHoldersAreEmpty) {
  COxText fresh;
  ExpectEmpty(fresh, "constructed");

  COxText text(L"something");
  ASSERT_TRUE(text.SetCodePage(936));
  text.Clear();
  ExpectEmpty(text, "cleared");
}

TEST(OxText, EmptyInputKeepsTheHolderEmpty) {
  struct Case {
    const char* what;
    void (*make)(COxText&);
  };
  const Case cases[] = {
      {"AssignBytes empty", [](COxText& t) { t.AssignBytes(""); }},
      {"AssignBytes null", [](COxText& t) { t.AssignBytes(nullptr); }},
      {"AssignWide empty", [](COxText& t) { t.AssignWide(L""); }},
      {"AppendBytes empty", [](COxText& t) { t.AppendBytes("", 936); }},
      {"AppendWide null", [](COxText& t) { t.AppendWide(nullptr, 936); }},
      {"from empty bytes", [](COxText& t) { t = COxText("", 65001); }},
      {"Assign of an empty holder", [](COxText& t) { t.Assign(COxText()); }},
  };
  for (const Case& c : cases) {
    COxText text;
    c.make(text);
    ExpectEmpty(text, c.what);
  }
}

TEST(OxText, AppendedBytesEndUpInUtf8) {
  COxText text;
  text.AppendBytes("abc", 936);
  ExpectForms(text, L"abc", "abc", "abc", 65001, "abc from code page 936");

  // Bytes in code page 1252 (e9 is e acute) come out as UTF-8 bytes.
  text.AppendBytes("\xe9", 1252);
  ExpectForms(text, L"abc\u00e9", "abc\xe9", "abc\xc3\xa9", 65001, "e acute from 1252");

  // Whatever code page the holder had, AppendBytes returns it to UTF-8.
  ASSERT_TRUE(text.SetCodePage(936));
  text.AppendBytes("\xc3\xa9", 65001);
  ExpectForms(text, L"abc\u00e9\u00e9", "abc\xe9\xe9", "abc\xc3\xa9\xc3\xa9", 65001,
              "after a code-page change");
}

TEST(OxText, AppendedWideTextTakesTheGivenCodePage) {
  COxText text(L"x");
  text.AppendWide(L"\u4e2d\u6587", 936);
  ExpectForms(text, L"x\u4e2d\u6587", "x??", "x\xd6\xd0\xce\xc4", 936, "Chinese in 936");
  EXPECT_EQ(3u, text.WideLength());
}

TEST(OxText, CharacterOutsideTheAnsiCodePage) {
  COxText text;
  text.AssignWide(L"A\u4e2dB");
  EXPECT_STREQ(L"A\u4e2dB", text.Wide());
  EXPECT_STREQ(
      "A\xe4\xb8\xad"
      "B",
      text.Bytes());
  EXPECT_STREQ("A?B", text.Ansi()) << "the code page's substitute stands in the ANSI form";
  EXPECT_FALSE(text.IsEmpty());
}

TEST(OxText, MalformedBytesBecomeSubstitutes) {
  // An unfinished UTF-8 sequence is still text, not a failure.
  COxText text(
      "a\xe4"
      "b",
      65001);
  EXPECT_STREQ(
      L"a\ufffd"
      L"b",
      text.Wide());
  EXPECT_FALSE(text.IsEmpty());
}

TEST(OxText, ConstructionForms) {
  ExpectForms(COxText(-42), L"-42", "-42", "-42", 65001, "from a number");
  ExpectForms(COxText(0), L"0", "0", "0", 65001, "from zero");
  ExpectForms(COxText("\xd6\xd0", 936), L"\u4e2d", "?", "\xe4\xb8\xad", 65001, "from GBK bytes");
  ExpectForms(COxText(L"w"), L"w", "w", "w", 65001, "from UTF-16");
}

TEST(OxText, AssignCopiesTheCodePage) {
  COxText source(L"\u4e2d\u6587");
  ASSERT_TRUE(source.SetCodePage(936));
  COxText copy;
  copy.Assign(source);
  ExpectForms(copy, L"\u4e2d\u6587", "??", "\xd6\xd0\xce\xc4", 936, "Assign");

  COxText constructed(source);
  ExpectForms(constructed, L"\u4e2d\u6587", "??", "\xd6\xd0\xce\xc4", 936, "copy construction");

  // Deep: changing the source leaves the copy alone.
  source.AssignWide(L"other");
  EXPECT_STREQ(L"\u4e2d\u6587", copy.Wide());
}

TEST(OxText, AssigningAHolderItsOwnTextKeepsIt) {
  COxText text(L"kept");
  ASSERT_TRUE(text.SetCodePage(936));
  text.Assign(text);
  ExpectForms(text, L"kept", "kept", "kept", 936, "Assign from itself");

  COxText& alias = text;
  text = alias;
  ExpectForms(text, L"kept", "kept", "kept", 936, "self copy-assignment");

  text.AssignWide(text.Wide());
  ExpectForms(text, L"kept", "kept", "kept", 65001, "AssignWide of its own UTF-16 form");

  text.AssignBytes(text.Ansi());
  ExpectForms(text, L"kept", "kept", "kept", 65001, "AssignBytes of its own ANSI form");

  text.AppendWide(text.Wide(), 65001);
  ExpectForms(text, L"keptkept", "keptkept", "keptkept", 65001, "AppendWide of itself");
}

TEST(OxText, SetCodePage) {
  COxText empty;
  EXPECT_FALSE(empty.SetCodePage(936));
  ExpectEmpty(empty, "SetCodePage on an empty holder");

  COxText text(L"\u4e2d");
  EXPECT_TRUE(text.SetCodePage(65001)) << "the code page it already has";
  EXPECT_TRUE(text.SetCodePage(936));
  ExpectForms(text, L"\u4e2d", "?", "\xd6\xd0", 936, "to 936");

  // A code page the platform does not know leaves everything as it was.
  EXPECT_FALSE(text.SetCodePage(12345));
  ExpectForms(text, L"\u4e2d", "?", "\xd6\xd0", 936, "unknown code page");
}

TEST(OxText, ReplaceMakesOnePassLeftToRight) {
  struct Case {
    const wchar_t* text;
    const wchar_t* search;
    const wchar_t* replacement;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"Copy $[src] to $[src]", L"$[src]", L"C:\\a", L"Copy C:\\a to C:\\a"},
      {L"aaaa", L"aa", L"a", L"aa"},
      {L"aa", L"a", L"aa", L"aaaa"},  // inserted text is not searched again
      {L"aaa", L"aa", L"b", L"ba"},
      {L"abc", L"x", L"y", L"abc"},
      {L"abc", L"", L"y", L"abc"},
      {L"abc", nullptr, L"y", L"abc"},
      {L"a$[src]b", L"$[src]", nullptr, L"ab"},  // no replacement removes
      {L"$[SRC]", L"$[src]", L"x", L"$[SRC]"},   // case counts
      {L"\u4e2d\u6587\u4e2d", L"\u4e2d", L"-", L"-\u6587-"},
  };
  for (const Case& c : cases) {
    COxText text(c.text);
    EXPECT_EQ(0u, text.Replace(c.search, c.replacement));
    EXPECT_STREQ(c.expected, text.Wide()) << "in " << testing::PrintToString(std::wstring(c.text));
  }
}

TEST(OxText, ReplaceRebuildsTheByteForms) {
  COxText text(L"Copy $[src]");
  ASSERT_TRUE(text.SetCodePage(936));
  text.Replace(L"$[src]", L"\u6587");
  ExpectForms(text, L"Copy \u6587", "Copy ?", "Copy \xce\xc4", 936, "code page kept");

  text.Replace(L"Copy \u6587", L"");
  ExpectEmpty(text, "everything replaced away");

  COxText empty;
  EXPECT_EQ(0u, empty.Replace(L"a", L"b"));
  ExpectEmpty(empty, "Replace on an empty holder");
}

TEST(OxText, ConversionHelpers) {
  wchar_t* wide = reinterpret_cast<wchar_t*>(1);
  EXPECT_FALSE(OxBytesToWide(nullptr, 65001, &wide));
  EXPECT_EQ(nullptr, wide);
  EXPECT_FALSE(OxBytesToWide("", 65001, &wide));
  EXPECT_FALSE(OxBytesToWide("abc", 12345, &wide)) << "unknown code page";
  EXPECT_EQ(nullptr, wide);
  ASSERT_TRUE(OxBytesToWide("\xce\xc4", 936, &wide));
  EXPECT_STREQ(L"\u6587", wide);
  OxFreeText(&wide);
  EXPECT_EQ(nullptr, wide);

  char* bytes = reinterpret_cast<char*>(1);
  EXPECT_FALSE(OxWideToBytes(L"", 65001, &bytes));
  EXPECT_EQ(nullptr, bytes);
  EXPECT_FALSE(OxWideToBytes(nullptr, 65001, &bytes));
  ASSERT_TRUE(OxWideToBytes(L"\u6587\u00e9", 0, &bytes));
  EXPECT_STREQ("?\xe9", bytes);
  OxFreeText(&bytes);
  EXPECT_EQ(nullptr, bytes);
}

// Which entries preparation keeps on disk and which File steps write from the
// package, natively: one table row per rule, each naming the entries that
// stay direct.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/ox_install_plan.h"
#include "package/ox_package_source.h"

namespace {

// Ends in a backslash, so the helpers can put entry paths straight behind it.
const char16_t kWork[] = u"C:\\T\\OxKeyPackage_1\\";

// Folds to upper case, 'a' (97) to 'A' (65), and leaves everything outside a to z alone. It is
// handed to the plan as its rule for equal names.
std::u16string FoldAscii(const std::u16string& text) {
  std::u16string folded(text);
  for (char16_t& c : folded)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return folded;
}

std::vector<CFileInfo> Entries(const std::vector<std::u16string>& paths) {
  std::vector<CFileInfo> entries;
  for (const std::u16string& path : paths) {
    CFileInfo entry;
    entry.path = path;
    // A closing backslash marks a folder, as in "\App\empty\". The path must not be empty, since
    // its last character is read.
    entry.flags = path.back() == u'\\' ? OX_PACKAGE_DIRECTORY_FLAG : 0;
    entry.size = 0;
    entry.offset = 0;
    entries.push_back(entry);
  }
  return entries;
}

// The tables refer to these entries by position, 0 for the script up to 6 for "root.txt". A new
// entry anywhere but at the end shifts the numbers in every row.
const std::vector<std::u16string> kTree = {
    u"\\PackageFiles\\SetupScript.xml",
    u"\\PackageFiles\\App\\a.dll",
    u"\\PackageFiles\\App\\sub\\b.txt",
    u"\\PackageFiles\\App\\empty\\",
    u"\\PackageFiles\\Tools\\tool.exe",
    u"\\PackageFiles\\My Tool.exe",
    u"root.txt",
};

struct Step {
  bool file;
  std::u16string source;       // File: Src; other: the text
  std::u16string destination;  // File only
  bool compare;
};

// Joins the work directory and the source without adding a separator. A source with its own
// leading backslash therefore yields a doubled one right after the work directory, which one of
// the rows expects to be accepted.
Step F(const std::u16string& source, const std::u16string& destination = u"D:\\P\\x", bool compare = false) {
  return {true, std::u16string(kWork) + source, destination, compare};
}
Step O(const std::u16string& text) { return {false, text, u"", false}; }
std::u16string W(const std::u16string& rest) { return std::u16string(kWork) + rest; }

struct Row {
  const char* name;
  std::vector<Step> steps;
  std::vector<size_t> direct;  // indexes into kTree
};

// All steps are added before Finish, and only then is the plan asked, because a later step can
// take back what an earlier one seemed to allow. The indexes come out in rising order, so the rows
// must list them that way.
std::vector<size_t> DirectOf(const std::vector<Step>& steps) {
  std::vector<CFileInfo> entries = Entries(kTree);
  OxInstallPlan plan(kWork, entries, FoldAscii);
  for (const Step& step : steps) {
    if (step.file)
      plan.AddFileStep(step.source, step.destination, step.compare);
    else
      plan.AddOtherText(step.source);
  }
  plan.Finish();
  std::vector<size_t> direct;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!plan.MustExtract(i)) direct.push_back(i);
  return direct;
}

TEST(InstallPlan, TableOfRules) {
  // Many rows add a second, harmless copy whose entry would be direct by itself. An empty list
  // then shows that a doubt puts the whole package on disk, while a list such as {4} shows that
  // only the named file or folder was held back.
  const Row rows[] = {
      {"no steps: everything on disk", {}, {}},
      {"one single copy", {F(u"PackageFiles\\App\\a.dll")}, {1}},
      {"the path as stored, with its own backslash", {F(u"\\PackageFiles\\App\\a.dll")}, {1}},
      {"letter case is the same file", {F(u"packagefiles\\APP\\A.DLL")}, {1}},
      {"a root file", {F(u"root.txt")}, {6}},
      {"a tree copy takes its folder whole", {F(u"PackageFiles\\App\\*", u"D:\\P\\*")}, {1, 2, 3}},
      {"a tree copy written with a backslash", {F(u"PackageFiles\\App\\", u"D:\\P\\")}, {1, 2, 3}},
      {"one source copied twice",
       {F(u"PackageFiles\\App\\a.dll"), F(u"PackageFiles\\App\\a.dll", u"D:\\Q\\a.dll")},
       {}},
      {"a tree and one file of it: the tree copies from disk",
       {F(u"PackageFiles\\App\\*", u"D:\\P\\*"), F(u"PackageFiles\\App\\sub\\b.txt")},
       {}},
      {"a version comparison reads a file", {F(u"PackageFiles\\App\\a.dll", u"D:\\P\\a.dll", true)}, {}},
      {"a copy into the work directory: all on disk",
       {F(u"PackageFiles\\App\\a.dll"), F(u"PackageFiles\\Tools\\tool.exe", W(u"PackageFiles\\x.exe"))},
       {}},
      {"a dot folder is a doubt: all on disk",
       {F(u"PackageFiles\\App\\.\\a.dll"), F(u"PackageFiles\\Tools\\tool.exe")},
       {}},
      {"a parent step is a doubt",
       {F(u"PackageFiles\\Tools\\..\\App\\a.dll"), F(u"PackageFiles\\Tools\\tool.exe")},
       {}},
      {"doubled backslashes inside are a doubt",
       {F(u"PackageFiles\\\\App\\a.dll"), F(u"PackageFiles\\Tools\\tool.exe")},
       {}},
      {"a short name is a doubt", {F(u"PACKAG~1\\App\\a.dll"), F(u"PackageFiles\\Tools\\tool.exe")}, {}},
      {"slashes are a doubt", {F(u"PackageFiles/App/a.dll"), F(u"PackageFiles\\Tools\\tool.exe")}, {}},
      {"a program started from the package stays on disk",
       {F(u"PackageFiles\\Tools\\tool.exe"), F(u"PackageFiles\\App\\a.dll"),
        O(W(u"PackageFiles\\Tools\\tool.exe"))},
       {1}},
      {"a file named in a command line, quoted",
       {F(u"PackageFiles\\App\\a.dll"), O(u"/c copy \"" + W(u"PackageFiles\\App\\a.dll\" D:\\x"))},
       {}},
      {"a name with a blank, then parameters",
       {F(u"PackageFiles\\My Tool.exe"), F(u"PackageFiles\\App\\a.dll"),
        O(W(u"PackageFiles\\My Tool.exe /q"))},
       {1}},
      {"a folder named by another step stays whole",
       {F(u"PackageFiles\\App\\*", u"D:\\P\\*"), F(u"PackageFiles\\Tools\\tool.exe"),
        O(W(u"PackageFiles\\App"))},
       {4}},
      {"a file the package does not hold: its folder stays",
       {F(u"PackageFiles\\App\\a.dll"), F(u"PackageFiles\\Tools\\tool.exe"),
        O(W(u"PackageFiles\\App\\log.txt"))},
       {4}},
      {"the work directory itself: all on disk", {F(u"PackageFiles\\App\\a.dll"), O(W(u""))}, {}},
      {"another folder whose name starts the same is not ours",
       {F(u"PackageFiles\\App\\a.dll"), O(u"C:\\T\\OxKeyPackage_12\\PackageFiles\\App\\a.dll")},
       {1}},
      {"a source outside the work directory is not a package entry",
       {F(u"PackageFiles\\App\\a.dll"), {true, u"C:\\other\\a.dll", u"D:\\P\\b.dll", false}},
       {1}},
      {"a folder copied as one file meets the folder",
       {F(u"PackageFiles\\App"), F(u"PackageFiles\\Tools\\tool.exe")},
       {4}},
  };
  // Carries on after a mismatch and names the row, so one run shows every rule that fails.
  for (const Row& row : rows) EXPECT_EQ(DirectOf(row.steps), row.direct) << row.name;
}

TEST(InstallPlan, StepsAskTheSameWayTheyWereCounted) {
  std::vector<CFileInfo> entries = Entries(kTree);
  OxInstallPlan plan(kWork, entries, FoldAscii);
  plan.AddFileStep(W(u"PackageFiles\\App\\*"), u"D:\\P\\*", false);
  plan.AddFileStep(W(u"PackageFiles\\Tools\\tool.exe"), u"D:\\P\\tool.exe", false);
  plan.AddFileStep(W(u"PackageFiles\\SetupScript.xml"), u"D:\\P\\s.xml", false);
  // The second copy of the same source. It keeps the script on disk, so DirectFile answers -1 for
  // it below.
  plan.AddFileStep(W(u"PackageFiles\\SetupScript.xml"), u"D:\\P\\t.xml", false);
  plan.Finish();
  // The answer is the index in the entry list. A file kept on disk and a name the package does not
  // hold both give -1.
  EXPECT_EQ(plan.DirectFile(W(u"PackageFiles\\Tools\\tool.exe")), 4);
  EXPECT_EQ(plan.DirectFile(W(u"PackageFiles\\SetupScript.xml")), -1);
  EXPECT_EQ(plan.DirectFile(W(u"PackageFiles\\Tools\\missing.exe")), -1);
  std::vector<OxTreeItem> items;
  // Counted with "*" but asked for with a bare backslash: both spellings have to lead to the same
  // tree.
  ASSERT_TRUE(plan.DirectTree(W(u"PackageFiles\\App\\"), &items));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].relativePath, u"a.dll");
  // In the order a listing of the folders gives, as a copy from disk walks.
  EXPECT_EQ(items[1].relativePath, u"empty\\");
  // Last here although the package stores it before the empty folder, so the items do not simply
  // follow the stored order.
  EXPECT_EQ(items[2].relativePath, u"sub\\b.txt");
  // The one file in this folder is written directly, but no step copied the folder as a tree, so
  // there is no tree to hand out.
  EXPECT_FALSE(plan.DirectTree(W(u"PackageFiles\\Tools\\"), &items));
}

TEST(InstallPlan, EntriesWindowsTakesForOneFileStayOnDisk) {
  // Both names fold to "\P\A.TXT", so the step below cannot be tied to a single entry and neither
  // may be written directly.
  std::vector<CFileInfo> entries = Entries({u"\\P\\a.txt", u"\\P\\A.TXT"});
  OxInstallPlan plan(kWork, entries, FoldAscii);
  plan.AddFileStep(W(u"P\\a.txt"), u"D:\\x", false);
  plan.Finish();
  EXPECT_TRUE(plan.MustExtract(0));
  EXPECT_TRUE(plan.MustExtract(1));
}

// The stored source hands out pieces of the container itself.
class Collect : public IOxByteSink {
 public:
  // Gathers the pieces in the order they arrive. Returning true reports each piece as taken.
  bool Write(const uint8_t* bytes, uint32_t length) override {
    pieces++;
    text.append(reinterpret_cast<const char*>(bytes), length);
    return true;
  }
  int pieces = 0;
  std::string text;
};

TEST(StoredPackageSource, StreamsInPlaceAndRefusesOutsideBytes) {
  const std::string container = "abcdefgh";
  std::vector<CFileInfo> entries = Entries({u"\\P\\a.txt", u"\\P\\b.txt"});
  // Offset 2 and size 3 select "cde" from the eight bytes. The second entry starts at 6 and would
  // end at 11, past the end of the container.
  entries[0].offset = 2;
  entries[0].size = 3;
  entries[1].offset = 6;
  entries[1].size = 5;
  OxStoredPackageSource source(
      reinterpret_cast<const uint8_t*>(container.data()), uint32_t(container.size()), entries,
      [](const std::u16string& a, const std::u16string& b) { return FoldAscii(a) == FoldAscii(b); });
  // Matches through the comparison passed to the constructor, so a name in other letter case finds
  // the entry.
  const CFileInfo* found = source.Find(u"\\p\\A.TXT");
  ASSERT_NE(found, nullptr);
  Collect sink;
  EXPECT_TRUE(source.Stream(*found, &sink));
  EXPECT_EQ(sink.text, "cde");
  Collect outside;
  // Refused before anything is handed out: the sink stays empty instead of receiving the "gh" that
  // does lie inside.
  EXPECT_FALSE(source.Stream(source.Entries()[1], &outside));
  EXPECT_EQ(outside.text, "");
  EXPECT_EQ(source.Find(u"\\P\\c.txt"), nullptr);
}

}  // namespace

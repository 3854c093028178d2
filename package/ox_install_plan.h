// Which package entries must exist as files in the work directory, and which
// File steps write their destination straight from the package instead.
//
// Preparation feeds the plan every File step of the script (source and
// destination as expanded) and every other value of the script (attributes
// and texts of all other elements). An entry is written from the package only
// when exactly one File step consumes it, by a plain spelling of its path
// below the work directory, without a version comparison, and nothing else in
// the script may refer to it. Everything else is extracted as before: an
// entry a program, a registry or certificate file step, or any other value
// names (or a folder holding it); an entry two steps copy; an entry that a
// step names by another spelling (".\", "..", doubled separators, short
// names) the plan cannot resolve exactly as Windows would; every entry when a
// step writes into the work directory. When in doubt, the entry is extracted.
//
// Builds without windows.h: paths are compared in a folded (upper-case) form
// that the caller's fold function makes the way Windows compares paths.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "package/ox_package_format.h"
#include "package/ox_package_source.h"

using OxFoldFunction = std::u16string (*)(const std::u16string& text);

// One entry of a tree copy written from the package, with its path below
// the copied folder as stored ("sub\a.dll", "empty\" for an empty folder).
// A tree's items come in the order a listing of its folders gives.
struct OxTreeItem {
  size_t entry = 0;
  std::u16string relativePath;
};

class OxInstallPlan {
 public:
  // workDirectory is the work directory as the script's variable gives it
  // (ending with a backslash); entries are the package listing, which must
  // outlive the plan.
  OxInstallPlan(const std::u16string& workDirectory, const std::vector<CFileInfo>& entries,
                OxFoldFunction fold);

  // A File step: a tree copy when source ends with "*" or a backslash.
  void AddFileStep(const std::u16string& source, const std::u16string& destination, bool compareVersions);
  // Any other value of the script.
  void AddOtherText(const std::u16string& text);
  // Decides; call once, after the last Add. With a source that reads best
  // in stream order, a step whose entries lie behind those of the steps
  // before it, where starting again is costly, copies from disk instead
  // (its entries are extracted in the preparation's one pass).
  void Finish(const IOxPackageSource* source = nullptr);

  // True when the entry must be written into the work directory.
  bool MustExtract(size_t entry) const;
  size_t DirectCount() const;

  // The entry a single-file step with this source writes from, or -1 when
  // the step copies from the work directory.
  long DirectFile(const std::u16string& source) const;
  // The entries of a tree step with this source folder (with or without the
  // trailing "*" or backslash); false when the step copies from the work
  // directory.
  bool DirectTree(const std::u16string& source, std::vector<OxTreeItem>* items) const;

 private:
  enum class Spelling { kOutside, kPlain, kDoubt };
  struct EntryState {
    uint32_t consumers = 0;
    bool marked = false;  // something may look for it on disk
    bool direct = false;
  };
  // The folded key ("\PACKAGEFILES\A.DLL") of a path below the work
  // directory, without a trailing "*" or backslash.
  Spelling KeyOf(const std::u16string& path, std::u16string* key) const;
  // Marks what a reference to the folded rest of a path (the text after
  // the work directory) may name.
  void MarkReference(const std::u16string& foldedRest);
  void MarkBelow(const std::u16string& folderKey);
  void MarkAll() { all_ = true; }
  // The first position in order_ whose key does not sort before key.
  size_t FirstNotBefore(const std::u16string& key) const;
  // Positions in order_: the entry whose key is key, or npos; the range of
  // entries below a folder key (the folder's own empty-folder entry too).
  size_t FindKey(const std::u16string& key) const;
  void RangeBelow(const std::u16string& folderKey, size_t* first, size_t* last) const;
  bool IsFolderKey(const std::u16string& key) const;
  bool IsDirectTree(const std::u16string& key) const;

  std::u16string workFolded_;  // folded, without its trailing backslash
  const std::vector<CFileInfo>& entries_;
  OxFoldFunction fold_;
  std::vector<std::u16string> keys_;  // per entry, folded, "\A\B" form
  // Entry indexes in the order a listing of the folders gives (names
  // ignoring case, a folder's content right after the folder): the order
  // of lookups and of tree copies.
  std::vector<size_t> order_;
  std::vector<EntryState> state_;
  struct StepRecord {
    bool tree;
    std::u16string key;
  };
  // The File steps that consume entries, in script order.
  std::vector<StepRecord> steps_;
  void KeepStreamOrder(const IOxPackageSource& source);
  std::vector<std::u16string> treeKeys_;
  std::vector<std::u16string> directTrees_;
  bool all_ = false;
  bool finished_ = false;
};

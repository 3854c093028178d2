#include "package/ox_install_plan.h"

#include <algorithm>

namespace {

bool IsReferenceEnd(char16_t c) {
  switch (c) {
    case u' ':
    case u'\t':
    case u'\r':
    case u'\n':
    case u'"':
    case u'\'':
    case u',':
    case u';':
    case u'|':
    case u'<':
    case u'>':
    case u')':
    case u']':
      return true;
    default:
      return false;
  }
}

// A name the plan can compare as Windows resolves it: nothing that the
// system would rewrite (trailing dots and blanks, "." and ".."), no short
// name marker, no stream or wildcard.
bool IsPlainName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  if (name.back() == u'.' || name.back() == u' ') return false;
  for (char16_t c : name) {
    if (c < 0x20 || c == u'~' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
        c == u'|' || c == u'/')
      return false;
  }
  return true;
}

// "\A\B" for an entry's path ("\A\B", "name" at the root, "\A\Empty\").
std::u16string RootedPath(const std::u16string& path) {
  std::u16string rooted = (!path.empty() && path[0] == u'\\') ? path : u"\\" + path;
  while (rooted.size() > 1 && rooted.back() == u'\\') rooted.pop_back();
  return rooted;
}

bool StartsWith(const std::u16string& text, const std::u16string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// key lies below folder (or is it); the empty folder key is the whole package.
bool IsBelow(const std::u16string& key, const std::u16string& folder) {
  if (folder.empty()) return true;
  return key == folder || (StartsWith(key, folder) && key[folder.size()] == u'\\');
}

// Folded keys in listing order: a backslash sorts before every character, so
// that a folder's content follows the folder and precedes its siblings.
bool ListingLess(const std::u16string& a, const std::u16string& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t x = a[i] == u'\\' ? 0 : a[i];
    char16_t y = b[i] == u'\\' ? 0 : b[i];
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace

OxInstallPlan::OxInstallPlan(const std::u16string& workDirectory, const std::vector<CFileInfo>& entries,
                             OxFoldFunction fold)
    : entries_(entries), fold_(fold) {
  workFolded_ = fold_(workDirectory);
  if (workFolded_.size() != workDirectory.size()) all_ = true;
  for (char16_t& c : workFolded_)
    if (c == u'/') c = u'\\';
  while (!workFolded_.empty() && workFolded_.back() == u'\\') workFolded_.pop_back();
  if (workFolded_.empty()) all_ = true;

  state_.resize(entries_.size());
  keys_.reserve(entries_.size());
  order_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    std::u16string rooted = RootedPath(entries_[i].path);
    keys_.push_back(fold_(rooted));
    if (keys_.back().size() != rooted.size()) all_ = true;
    order_.push_back(i);
  }
  std::sort(order_.begin(), order_.end(),
            [this](size_t a, size_t b) { return ListingLess(keys_[a], keys_[b]); });
  // Two entries that Windows takes for one file: the later one wins on
  // disk, so only the disk can answer which bytes a step copies.
  for (size_t at = 1; at < order_.size(); ++at) {
    if (keys_[order_[at]] == keys_[order_[at - 1]]) {
      state_[order_[at]].marked = true;
      state_[order_[at - 1]].marked = true;
    }
  }
}

size_t OxInstallPlan::FirstNotBefore(const std::u16string& key) const {
  size_t low = 0, high = order_.size();
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (ListingLess(keys_[order_[middle]], key))
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

size_t OxInstallPlan::FindKey(const std::u16string& key) const {
  size_t low = FirstNotBefore(key);
  return low < order_.size() && keys_[order_[low]] == key ? low : std::u16string::npos;
}

void OxInstallPlan::RangeBelow(const std::u16string& folderKey, size_t* first, size_t* last) const {
  if (folderKey.empty()) {
    *first = 0;
    *last = order_.size();
    return;
  }
  // The folder itself (an empty folder's entry), then everything whose key
  // starts with the folder and a backslash: one run in listing order.
  size_t low = FirstNotBefore(folderKey);
  size_t end = low;
  while (end < order_.size() && IsBelow(keys_[order_[end]], folderKey)) ++end;
  *first = low;
  *last = end;
}

OxInstallPlan::Spelling OxInstallPlan::KeyOf(const std::u16string& path, std::u16string* key) const {
  key->clear();
  std::u16string folded = fold_(path);
  if (folded.size() != path.size()) return Spelling::kDoubt;
  bool slash = false;
  for (char16_t& c : folded) {
    if (c == u'/') {
      c = u'\\';
      slash = true;
    }
  }
  if (!StartsWith(folded, workFolded_)) return Spelling::kOutside;
  std::u16string rest = folded.substr(workFolded_.size());
  if (!rest.empty() && rest[0] != u'\\')
    return Spelling::kOutside;  // another folder whose name starts the same
  if (slash) return Spelling::kDoubt;
  if (!rest.empty() && rest.back() == u'*') rest.pop_back();
  if (!rest.empty() && rest.back() == u'\\') rest.pop_back();
  // The work directory's own backslash, and the one that opens an entry's
  // path when a script appends it as stored.
  size_t start = 0;
  while (start < rest.size() && start < 2 && rest[start] == u'\\') ++start;
  if (start == rest.size()) return Spelling::kPlain;  // the work directory itself
  size_t at = start;
  while (true) {
    size_t next = rest.find(u'\\', at);
    std::u16string name = rest.substr(at, next == std::u16string::npos ? std::u16string::npos : next - at);
    if (!IsPlainName(name)) return Spelling::kDoubt;
    *key += u'\\';
    *key += name;
    if (next == std::u16string::npos) break;
    at = next + 1;
  }
  return Spelling::kPlain;
}

bool OxInstallPlan::IsFolderKey(const std::u16string& key) const {
  if (key.empty()) return true;
  size_t first = 0, last = 0;
  RangeBelow(key, &first, &last);
  for (size_t at = first; at < last; ++at) {
    const std::u16string& below = keys_[order_[at]];
    if (below.size() > key.size() || (entries_[order_[at]].flags & OX_PACKAGE_DIRECTORY_FLAG)) return true;
  }
  return false;
}

bool OxInstallPlan::IsDirectTree(const std::u16string& key) const {
  for (const std::u16string& tree : directTrees_)
    if (tree == key) return true;
  return false;
}

void OxInstallPlan::MarkBelow(const std::u16string& folderKey) {
  if (folderKey.empty()) {
    MarkAll();
    return;
  }
  size_t first = 0, last = 0;
  RangeBelow(folderKey, &first, &last);
  for (size_t at = first; at < last; ++at) state_[order_[at]].marked = true;
}

void OxInstallPlan::MarkReference(const std::u16string& foldedRest) {
  // foldedRest starts right after the work directory (without its
  // backslash): "\PACKAGEFILES\TOOL.EXE /X", "\" or "".
  size_t start = 0;
  while (start < foldedRest.size() && start < 2 && foldedRest[start] == u'\\') ++start;
  if (start == foldedRest.size() || IsReferenceEnd(foldedRest[start])) {
    MarkAll();  // the work directory itself
    return;
  }
  std::u16string rest = u"\\" + foldedRest.substr(start);
  size_t tokenEnd = rest.find_first_of(u"\"'<>|\t\r\n");
  std::u16string token = rest.substr(0, tokenEnd);
  if (token.find(u'~') != std::u16string::npos || token.find(u"\\.") != std::u16string::npos ||
      token.find(u"\\\\") != std::u16string::npos || token.find(u':') != std::u16string::npos) {
    MarkAll();  // a spelling only the file system can resolve
    return;
  }
  // Every entry the text may name: its path followed by the end of the
  // text or of a word (names may hold blanks, so each length counts).
  bool matched = false;
  std::u16string folder;  // the longest folder of the package the text is in
  for (size_t at = 1; at <= rest.size(); ++at) {
    if (at < rest.size() && !IsReferenceEnd(rest[at]) && rest[at] != u'\\' && rest[at] != u'*') continue;
    std::u16string candidate = rest.substr(0, at);
    size_t found = FindKey(candidate);
    if (found != std::u16string::npos && at < rest.size() + 1 &&
        (at == rest.size() || IsReferenceEnd(rest[at]))) {
      state_[order_[found]].marked = true;
      matched = true;
    }
    if ((at == rest.size() || rest[at] == u'\\' || rest[at] == u'*' || IsReferenceEnd(rest[at])) &&
        IsFolderKey(candidate))
      folder = candidate;
  }
  if (matched) return;
  // A folder of the package, or something a program makes in one: the
  // whole folder stays on disk.
  MarkBelow(folder);
}

void OxInstallPlan::AddFileStep(const std::u16string& source, const std::u16string& destination,
                                bool compareVersions) {
  std::u16string key;
  // A step that writes into the work directory changes what later steps
  // find there.
  if (KeyOf(destination, &key) != Spelling::kOutside) {
    MarkAll();
    return;
  }
  Spelling spelling = KeyOf(source, &key);
  if (spelling == Spelling::kOutside) return;
  if (spelling == Spelling::kDoubt) {
    MarkAll();
    return;
  }
  bool tree = !source.empty() && (source.back() == u'*' || source.back() == u'\\');
  if (tree) {
    if (!IsFolderKey(key)) return;  // not a folder of the package: the step copies what it finds
    size_t first = 0, last = 0;
    RangeBelow(key, &first, &last);
    for (size_t at = first; at < last; ++at) ++state_[order_[at]].consumers;
    treeKeys_.push_back(key);
    steps_.push_back({true, key});
    return;
  }
  size_t found = FindKey(key);
  if (found != std::u16string::npos && !(entries_[order_[found]].flags & OX_PACKAGE_DIRECTORY_FLAG)) {
    EntryState& state = state_[order_[found]];
    ++state.consumers;
    // The version rule reads the source's version resource from a file.
    if (compareVersions) state.marked = true;
    steps_.push_back({false, key});
    return;
  }
  // A folder named as a file: the step must meet the folder as today.
  if (IsFolderKey(key)) MarkBelow(key);
}

void OxInstallPlan::AddOtherText(const std::u16string& text) {
  if (all_ || text.size() < workFolded_.size()) return;
  std::u16string folded = fold_(text);
  if (folded.size() != text.size()) {
    MarkAll();
    return;
  }
  for (char16_t& c : folded)
    if (c == u'/') c = u'\\';
  for (size_t at = folded.find(workFolded_); at != std::u16string::npos;
       at = folded.find(workFolded_, at + 1)) {
    size_t after = at + workFolded_.size();
    if (after < folded.size() && folded[after] != u'\\' && !IsReferenceEnd(folded[after]))
      continue;  // another folder whose name starts the same
    MarkReference(folded.substr(after));
    if (all_) return;
  }
}

void OxInstallPlan::KeepStreamOrder(const IOxPackageSource& source) {
  uint64_t cursor = 0;
  for (const StepRecord& step : steps_) {
    std::vector<size_t> consumed;
    if (step.tree) {
      if (!IsDirectTree(step.key)) continue;
      size_t first = 0, last = 0;
      RangeBelow(step.key, &first, &last);
      for (size_t at = first; at < last; ++at)
        if (!(entries_[order_[at]].flags & OX_PACKAGE_DIRECTORY_FLAG)) consumed.push_back(order_[at]);
    } else {
      size_t found = FindKey(step.key);
      if (found != std::u16string::npos && state_[order_[found]].direct) consumed.push_back(order_[found]);
    }
    if (consumed.empty()) continue;
    size_t earliest = consumed[0];
    uint64_t latest = 0;
    for (size_t entry : consumed) {
      uint64_t position = source.StreamPosition(entries_[entry]);
      if (position < source.StreamPosition(entries_[earliest])) earliest = entry;
      if (position > latest) latest = position;
    }
    if (source.StreamPosition(entries_[earliest]) < cursor && source.CostlyToRestart(entries_[earliest])) {
      for (size_t entry : consumed) state_[entry].direct = false;
      if (step.tree) {
        for (size_t i = 0; i < directTrees_.size(); ++i)
          if (directTrees_[i] == step.key) directTrees_.erase(directTrees_.begin() + long(i));
      }
      continue;
    }
    cursor = latest;
  }
}

void OxInstallPlan::Finish(const IOxPackageSource* source) {
  if (finished_) return;
  finished_ = true;
  for (EntryState& state : state_) state.direct = !all_ && !state.marked && state.consumers == 1;
  for (const std::u16string& tree : treeKeys_) {
    size_t first = 0, last = 0;
    RangeBelow(tree, &first, &last);
    bool whole = true;
    for (size_t at = first; at < last; ++at) whole = whole && state_[order_[at]].direct;
    if (whole) {
      directTrees_.push_back(tree);
      continue;
    }
    // A tree is copied whole from one place: one entry on disk puts the
    // whole tree there.
    for (size_t at = first; at < last; ++at) state_[order_[at]].direct = false;
  }
  if (source && source->ReadsInStreamOrder() && !all_) KeepStreamOrder(*source);
}

bool OxInstallPlan::MustExtract(size_t entry) const {
  return entry >= state_.size() || !state_[entry].direct;
}

size_t OxInstallPlan::DirectCount() const {
  size_t count = 0;
  for (const EntryState& state : state_) count += state.direct ? 1 : 0;
  return count;
}

long OxInstallPlan::DirectFile(const std::u16string& source) const {
  std::u16string key;
  if (!finished_ || KeyOf(source, &key) != Spelling::kPlain) return -1;
  if (!source.empty() && (source.back() == u'*' || source.back() == u'\\')) return -1;
  size_t found = FindKey(key);
  if (found == std::u16string::npos) return -1;
  size_t entry = order_[found];
  if (!state_[entry].direct || (entries_[entry].flags & OX_PACKAGE_DIRECTORY_FLAG)) return -1;
  return long(entry);
}

bool OxInstallPlan::DirectTree(const std::u16string& source, std::vector<OxTreeItem>* items) const {
  std::u16string key;
  if (!finished_ || !items || KeyOf(source, &key) != Spelling::kPlain || !IsDirectTree(key)) return false;
  items->clear();
  size_t first = 0, last = 0;
  RangeBelow(key, &first, &last);
  for (size_t at = first; at < last; ++at) {
    size_t entry = order_[at];
    std::u16string rooted = RootedPath(entries_[entry].path);
    OxTreeItem item;
    item.entry = entry;
    if (rooted.size() > key.size() + 1) item.relativePath = rooted.substr(key.empty() ? 1 : key.size() + 1);
    if (entries_[entry].flags & OX_PACKAGE_DIRECTORY_FLAG) item.relativePath += u'\\';
    items->push_back(std::move(item));
  }
  return true;
}

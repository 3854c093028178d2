#include "package/ox_install_plan.h"

namespace {

bool IsReferenceEnd(char16_t c)
{
    switch (c) {
    case u' ': case u'\t': case u'\r': case u'\n': case u'"': case u'\'': case u',':
    case u';': case u'|': case u'<': case u'>': case u')': case u']':
        return true;
    default:
        return false;
    }
}

// A name the plan can compare as Windows resolves it: nothing that the
// system would rewrite (trailing dots and blanks, "." and ".."), no short
// name marker, no stream or wildcard.
bool IsPlainName(const std::u16string& name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    if (name.back() == u'.' || name.back() == u' ')
        return false;
    for (char16_t c : name) {
        if (c < 0x20 || c == u'~' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
            c == u'<' || c == u'>' || c == u'|' || c == u'/')
            return false;
    }
    return true;
}

// "\A\B" for an entry's path ("\A\B", "name" at the root, "\A\Empty\").
std::u16string RootedPath(const std::u16string& path)
{
    std::u16string rooted = (!path.empty() && path[0] == u'\\') ? path : u"\\" + path;
    while (rooted.size() > 1 && rooted.back() == u'\\')
        rooted.pop_back();
    return rooted;
}

bool StartsWith(const std::u16string& text, const std::u16string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// key lies below folder (or is it); the empty folder key is the whole package.
bool IsBelow(const std::u16string& key, const std::u16string& folder)
{
    if (folder.empty())
        return true;
    return key == folder || (StartsWith(key, folder) && key[folder.size()] == u'\\');
}

}  // namespace

OxInstallPlan::OxInstallPlan(const std::u16string& workDirectory,
                             const std::vector<OxPackageEntry>& entries, OxFoldFunction fold)
    : entries_(entries), fold_(fold)
{
    workFolded_ = fold_(workDirectory);
    if (workFolded_.size() != workDirectory.size())
        all_ = true;
    for (char16_t& c : workFolded_)
        if (c == u'/')
            c = u'\\';
    while (!workFolded_.empty() && workFolded_.back() == u'\\')
        workFolded_.pop_back();
    if (workFolded_.empty())
        all_ = true;

    consumers_.assign(entries_.size(), 0);
    marked_.assign(entries_.size(), false);
    direct_.assign(entries_.size(), false);
    keys_.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        std::u16string rooted = RootedPath(entries_[i].path);
        std::u16string key = fold_(rooted);
        if (key.size() != rooted.size())
            all_ = true;
        keys_.push_back(key);
        // Two entries that Windows takes for one file: the later one wins on
        // disk, so only the disk can answer which bytes a step copies.
        auto inserted = byKey_.emplace(key, i);
        if (!inserted.second) {
            marked_[i] = true;
            marked_[inserted.first->second] = true;
        }
        for (size_t at = key.find(u'\\', 1); at != std::u16string::npos; at = key.find(u'\\', at + 1))
            folders_.emplace(key.substr(0, at), 0);
        if (entries_[i].flags & OX_PACKAGE_DIRECTORY_FLAG)
            folders_.emplace(key, 0);
    }
}

OxInstallPlan::Spelling OxInstallPlan::KeyOf(const std::u16string& path, std::u16string* key) const
{
    key->clear();
    std::u16string folded = fold_(path);
    if (folded.size() != path.size())
        return Spelling::kDoubt;
    bool slash = false;
    for (char16_t& c : folded) {
        if (c == u'/') {
            c = u'\\';
            slash = true;
        }
    }
    if (!StartsWith(folded, workFolded_))
        return Spelling::kOutside;
    std::u16string rest = folded.substr(workFolded_.size());
    if (!rest.empty() && rest[0] != u'\\')
        return Spelling::kOutside;  // another folder whose name starts the same
    if (slash)
        return Spelling::kDoubt;
    if (!rest.empty() && rest.back() == u'*')
        rest.pop_back();
    if (!rest.empty() && rest.back() == u'\\')
        rest.pop_back();
    // The work directory's own backslash, and the one that opens an entry's
    // path when a script appends it as stored.
    size_t start = 0;
    while (start < rest.size() && start < 2 && rest[start] == u'\\')
        ++start;
    if (start == rest.size())
        return Spelling::kPlain;  // the work directory itself
    size_t at = start;
    while (true) {
        size_t next = rest.find(u'\\', at);
        std::u16string name = rest.substr(at, next == std::u16string::npos ? std::u16string::npos : next - at);
        if (!IsPlainName(name))
            return Spelling::kDoubt;
        *key += u'\\';
        *key += name;
        if (next == std::u16string::npos)
            break;
        at = next + 1;
    }
    return Spelling::kPlain;
}

bool OxInstallPlan::IsFolderKey(const std::u16string& key) const
{
    return key.empty() || folders_.count(key) != 0;
}

void OxInstallPlan::MarkBelow(const std::u16string& folderKey)
{
    if (folderKey.empty()) {
        MarkAll();
        return;
    }
    for (size_t i = 0; i < keys_.size(); ++i)
        if (IsBelow(keys_[i], folderKey))
            marked_[i] = true;
}

void OxInstallPlan::MarkReference(const std::u16string& foldedRest)
{
    // foldedRest starts right after the work directory (without its
    // backslash): "\PACKAGEFILES\TOOL.EXE /X", "\" or "".
    size_t start = 0;
    while (start < foldedRest.size() && start < 2 && foldedRest[start] == u'\\')
        ++start;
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
    bool matched = false;
    for (size_t i = 0; i < keys_.size(); ++i) {
        const std::u16string& key = keys_[i];
        if (StartsWith(rest, key) && (rest.size() == key.size() || IsReferenceEnd(rest[key.size()]))) {
            marked_[i] = true;
            matched = true;
        }
    }
    if (matched)
        return;
    // A folder of the package, or something a program makes in one: the
    // whole folder stays on disk.
    std::u16string longest;
    for (const auto& folder : folders_) {
        const std::u16string& key = folder.first;
        if (key.size() <= longest.size() || !StartsWith(rest, key))
            continue;
        if (rest.size() == key.size() || rest[key.size()] == u'\\' || rest[key.size()] == u'*' ||
            IsReferenceEnd(rest[key.size()]))
            longest = key;
    }
    MarkBelow(longest);
}

void OxInstallPlan::AddFileStep(const std::u16string& source, const std::u16string& destination,
                                bool compareVersions)
{
    std::u16string key;
    // A step that writes into the work directory changes what later steps
    // find there.
    if (KeyOf(destination, &key) != Spelling::kOutside) {
        MarkAll();
        return;
    }
    Spelling spelling = KeyOf(source, &key);
    if (spelling == Spelling::kOutside)
        return;
    if (spelling == Spelling::kDoubt) {
        MarkAll();
        return;
    }
    bool tree = !source.empty() && (source.back() == u'*' || source.back() == u'\\');
    if (tree) {
        if (!IsFolderKey(key))
            return;  // not a folder of the package: the step copies what it finds
        for (size_t i = 0; i < keys_.size(); ++i)
            if (IsBelow(keys_[i], key))
                ++consumers_[i];
        treeKeys_.push_back(key);
        return;
    }
    auto found = byKey_.find(key);
    if (found != byKey_.end() && !(entries_[found->second].flags & OX_PACKAGE_DIRECTORY_FLAG)) {
        ++consumers_[found->second];
        // The version rule reads the source's version resource from a file.
        if (compareVersions)
            marked_[found->second] = true;
        return;
    }
    // A folder named as a file: the step must meet the folder as today.
    if (IsFolderKey(key))
        MarkBelow(key);
}

void OxInstallPlan::AddOtherText(const std::u16string& text)
{
    if (all_ || text.size() < workFolded_.size())
        return;
    std::u16string folded = fold_(text);
    if (folded.size() != text.size()) {
        MarkAll();
        return;
    }
    for (char16_t& c : folded)
        if (c == u'/')
            c = u'\\';
    for (size_t at = folded.find(workFolded_); at != std::u16string::npos;
         at = folded.find(workFolded_, at + 1)) {
        size_t after = at + workFolded_.size();
        if (after < folded.size() && folded[after] != u'\\' && !IsReferenceEnd(folded[after]))
            continue;  // another folder whose name starts the same
        MarkReference(folded.substr(after));
        if (all_)
            return;
    }
}

void OxInstallPlan::Finish()
{
    if (finished_)
        return;
    finished_ = true;
    for (size_t i = 0; i < entries_.size(); ++i)
        direct_[i] = !all_ && !marked_[i] && consumers_[i] == 1;
    for (const std::u16string& tree : treeKeys_) {
        std::vector<OxTreeItem> items;
        bool whole = true;
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (!IsBelow(keys_[i], tree))
                continue;
            whole = whole && direct_[i];
            std::u16string rooted = RootedPath(entries_[i].path);
            OxTreeItem item;
            item.entry = i;
            item.relativePath = rooted.size() > tree.size() + 1 ? rooted.substr(tree.size() + 1) : u"";
            if (entries_[i].flags & OX_PACKAGE_DIRECTORY_FLAG)
                item.relativePath += u'\\';
            items.push_back(std::move(item));
        }
        if (whole) {
            directTrees_[tree] = std::move(items);
            continue;
        }
        // A tree is copied whole from one place: one entry on disk puts the
        // whole tree there.
        for (const OxTreeItem& item : items)
            direct_[item.entry] = false;
    }
}

bool OxInstallPlan::MustExtract(size_t entry) const
{
    return entry >= direct_.size() || !direct_[entry];
}

size_t OxInstallPlan::DirectCount() const
{
    size_t count = 0;
    for (bool direct : direct_)
        count += direct ? 1 : 0;
    return count;
}

long OxInstallPlan::DirectFile(const std::u16string& source) const
{
    std::u16string key;
    if (!finished_ || KeyOf(source, &key) != Spelling::kPlain)
        return -1;
    if (!source.empty() && (source.back() == u'*' || source.back() == u'\\'))
        return -1;
    auto found = byKey_.find(key);
    if (found == byKey_.end() || !direct_[found->second] ||
        (entries_[found->second].flags & OX_PACKAGE_DIRECTORY_FLAG))
        return -1;
    return long(found->second);
}

bool OxInstallPlan::DirectTree(const std::u16string& source, std::vector<OxTreeItem>* items) const
{
    std::u16string key;
    if (!finished_ || !items || KeyOf(source, &key) != Spelling::kPlain)
        return false;
    auto found = directTrees_.find(key);
    if (found == directTrees_.end())
        return false;
    *items = found->second;
    return true;
}

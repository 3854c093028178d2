#include "tools/oxpack/pe_resources.h"

#include <string.h>

#include <algorithm>

namespace {

constexpr uint32_t kDirResource = 2;
constexpr uint32_t kDirSecurity = 4;
constexpr uint32_t kDirBaseReloc = 5;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kInitializedData = 0x00000040u;
constexpr uint32_t kMemRead = 0x40000000u;
// The new section starts on a page of the file: a loader that maps image
// sections straight from the file (Wine does so only for sections whose file
// offset is page-aligned, and reads the others into private memory) then
// serves the package from the file's pages instead of a private copy.
constexpr uint32_t kFilePage = 0x1000;

uint16_t U16(const std::string& b, uint64_t at)
{
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
uint32_t U32(const std::string& b, uint64_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
void Put16(std::string& b, uint64_t at, uint16_t v)
{
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}
void Put32(std::string& b, uint64_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}
void Append16(std::string& b, uint16_t v)
{
    b.push_back(char(v));
    b.push_back(char(v >> 8));
}
void Append32(std::string& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(char(v >> (8 * i)));
}
uint64_t AlignUp(uint64_t value, uint32_t alignment)
{
    return alignment ? (value + alignment - 1) / alignment * alignment : value;
}
bool Inside(const std::string& b, uint64_t at, uint64_t length)
{
    return at <= b.size() && length <= b.size() - at;
}

struct Section {
    char name[8];
    uint32_t virtualSize;
    uint32_t virtualAddress;
    uint32_t rawSize;
    uint32_t rawPointer;
    std::string rest;  // relocation and line-number fields, characteristics
};

struct Image {
    uint64_t peOffset = 0;
    uint64_t optionalOffset = 0;
    uint64_t sectionTableOffset = 0;
    uint16_t sectionCount = 0;
    uint32_t sectionAlignment = 0;
    uint32_t fileAlignment = 0;
    uint32_t sizeOfHeaders = 0;
    uint64_t directoryOffset = 0;  // of the data directory array
    uint32_t directoryCount = 0;
    std::vector<Section> sections;
};

bool ParseImage(const std::string& b, Image* image, std::string* error)
{
    if (!Inside(b, 0, 64) || b[0] != 'M' || b[1] != 'Z') {
        *error = "not a Windows executable (no MZ header)";
        return false;
    }
    image->peOffset = U32(b, 0x3C);
    if (!Inside(b, image->peOffset, 24) || b.compare(image->peOffset, 4, std::string("PE\0\0", 4)) != 0) {
        *error = "not a Windows executable (no PE header)";
        return false;
    }
    image->sectionCount = U16(b, image->peOffset + 6);
    uint16_t optionalSize = U16(b, image->peOffset + 20);
    image->optionalOffset = image->peOffset + 24;
    if (!Inside(b, image->optionalOffset, optionalSize) || optionalSize < 96) {
        *error = "the PE optional header is damaged";
        return false;
    }
    uint16_t magic = U16(b, image->optionalOffset);
    uint32_t directoriesAt;
    if (magic == 0x10B)
        directoriesAt = 96;
    else if (magic == 0x20B)
        directoriesAt = 112;
    else {
        *error = "unknown PE optional header kind";
        return false;
    }
    image->sectionAlignment = U32(b, image->optionalOffset + 32);
    image->fileAlignment = U32(b, image->optionalOffset + 36);
    image->sizeOfHeaders = U32(b, image->optionalOffset + 60);
    image->directoryCount = U32(b, image->optionalOffset + directoriesAt - 4);
    image->directoryOffset = image->optionalOffset + directoriesAt;
    if (directoriesAt + uint64_t(image->directoryCount) * 8 > optionalSize ||
        image->fileAlignment == 0 || image->sectionAlignment == 0) {
        *error = "the PE optional header is damaged";
        return false;
    }
    image->sectionTableOffset = image->optionalOffset + optionalSize;
    if (!Inside(b, image->sectionTableOffset, uint64_t(image->sectionCount) * kSectionHeaderSize)) {
        *error = "the PE section table is damaged";
        return false;
    }
    for (uint16_t i = 0; i < image->sectionCount; ++i) {
        uint64_t at = image->sectionTableOffset + uint64_t(i) * kSectionHeaderSize;
        Section s;
        memcpy(s.name, b.data() + at, 8);
        s.virtualSize = U32(b, at + 8);
        s.virtualAddress = U32(b, at + 12);
        s.rawSize = U32(b, at + 16);
        s.rawPointer = U32(b, at + 20);
        s.rest = b.substr(at + 24, 16);
        if (s.rawSize && !Inside(b, s.rawPointer, s.rawSize)) {
            *error = "a PE section lies outside the file";
            return false;
        }
        image->sections.push_back(s);
    }
    return true;
}

uint32_t DirectoryRva(const std::string& b, const Image& image, uint32_t index)
{
    return index < image.directoryCount ? U32(b, image.directoryOffset + index * 8) : 0;
}
uint32_t DirectorySize(const std::string& b, const Image& image, uint32_t index)
{
    return index < image.directoryCount ? U32(b, image.directoryOffset + index * 8 + 4) : 0;
}

int SectionOfRva(const Image& image, uint32_t rva)
{
    for (size_t i = 0; i < image.sections.size(); ++i) {
        const Section& s = image.sections[i];
        uint32_t span = std::max(s.virtualSize, s.rawSize);
        if (rva >= s.virtualAddress && rva - s.virtualAddress < span)
            return int(i);
    }
    return -1;
}

// File offset of length bytes at rva, when they are all stored in the file.
bool FileOffsetOf(const std::string& b, const Image& image, uint32_t rva, uint32_t length,
                  uint64_t* offset)
{
    int index = SectionOfRva(image, rva);
    if (index < 0)
        return false;
    const Section& s = image.sections[index];
    uint64_t within = rva - s.virtualAddress;
    if (within > s.rawSize || length > s.rawSize - within)
        return false;
    *offset = s.rawPointer + within;
    return Inside(b, *offset, length);
}

// ---- the resource tree ------------------------------------------------------

struct Key {
    bool named = false;
    uint32_t id = 0;
    std::u16string name;
};
struct Leaf {
    uint32_t language = 0;
    uint32_t codePage = 0;
    std::string data;
    uint64_t fileOffset = 0;  // where the stub holds data
    bool external = false;
    uint64_t externalSize = 0;
};
struct Name {
    Key key;
    std::vector<Leaf> leaves;
};
struct Type {
    Key key;
    std::vector<Name> names;
};

class TreeReader {
public:
    TreeReader(const std::string& b, const Image& image, uint64_t rootOffset, uint32_t rootSize)
        : b_(b), image_(image), root_(rootOffset), size_(rootSize)
    {
    }

    bool Read(std::vector<Type>* types, std::string* error)
    {
        std::vector<std::pair<Key, uint32_t>> typeEntries;
        if (!ReadTable(0, &typeEntries, true, error))
            return false;
        for (auto& [typeKey, typeAt] : typeEntries) {
            Type type;
            type.key = typeKey;
            std::vector<std::pair<Key, uint32_t>> nameEntries;
            if (!ReadTable(typeAt, &nameEntries, true, error))
                return false;
            for (auto& [nameKey, nameAt] : nameEntries) {
                Name name;
                name.key = nameKey;
                std::vector<std::pair<Key, uint32_t>> languageEntries;
                if (!ReadTable(nameAt, &languageEntries, false, error))
                    return false;
                for (auto& [languageKey, dataAt] : languageEntries) {
                    Leaf leaf;
                    leaf.language = languageKey.id;
                    if (!ReadLeaf(dataAt, &leaf, error))
                        return false;
                    name.leaves.push_back(std::move(leaf));
                }
                type.names.push_back(std::move(name));
            }
            types->push_back(std::move(type));
        }
        return true;
    }

private:
    bool Damaged(std::string* error)
    {
        *error = "the stub's resource section is damaged";
        return false;
    }

    bool ReadTable(uint32_t at, std::vector<std::pair<Key, uint32_t>>* entries, bool subdirectories,
                   std::string* error)
    {
        if (uint64_t(at) + 16 > size_)
            return Damaged(error);
        uint32_t count = uint32_t(U16(b_, root_ + at + 12)) + U16(b_, root_ + at + 14);
        if (uint64_t(at) + 16 + uint64_t(count) * 8 > size_)
            return Damaged(error);
        for (uint32_t i = 0; i < count; ++i) {
            uint64_t entry = root_ + at + 16 + uint64_t(i) * 8;
            uint32_t nameField = U32(b_, entry);
            uint32_t target = U32(b_, entry + 4);
            Key key;
            if (nameField & 0x80000000u) {
                key.named = true;
                uint32_t stringAt = nameField & 0x7FFFFFFFu;
                if (uint64_t(stringAt) + 2 > size_)
                    return Damaged(error);
                uint16_t units = U16(b_, root_ + stringAt);
                if (uint64_t(stringAt) + 2 + uint64_t(units) * 2 > size_)
                    return Damaged(error);
                for (uint16_t u = 0; u < units; ++u)
                    key.name.push_back(char16_t(U16(b_, root_ + stringAt + 2 + u * 2)));
            } else {
                key.id = nameField;
            }
            bool isDirectory = (target & 0x80000000u) != 0;
            // Only forward links: a table that pointed back could loop.
            if (isDirectory != subdirectories || (target & 0x7FFFFFFFu) <= at)
                return Damaged(error);
            entries->emplace_back(std::move(key), target & 0x7FFFFFFFu);
        }
        return true;
    }

    bool ReadLeaf(uint32_t at, Leaf* leaf, std::string* error)
    {
        if (uint64_t(at) + 16 > size_)
            return Damaged(error);
        uint32_t rva = U32(b_, root_ + at);
        uint32_t length = U32(b_, root_ + at + 4);
        leaf->codePage = U32(b_, root_ + at + 8);
        uint64_t offset = 0;
        if (!FileOffsetOf(b_, image_, rva, length, &offset))
            return Damaged(error);
        leaf->data = b_.substr(offset, length);
        leaf->fileOffset = offset;
        return true;
    }

    const std::string& b_;
    const Image& image_;
    uint64_t root_;
    uint64_t size_;
};

bool LoadTree(const std::string& b, const Image& image, std::vector<Type>* types, int* section,
              std::string* error)
{
    *section = -1;
    uint32_t rva = DirectoryRva(b, image, kDirResource);
    if (rva == 0 || DirectorySize(b, image, kDirResource) == 0)
        return true;
    int index = SectionOfRva(image, rva);
    uint64_t offset = 0;
    if (index < 0 || !FileOffsetOf(b, image, rva, 16, &offset)) {
        *error = "the stub's resource directory lies outside its sections";
        return false;
    }
    const Section& s = image.sections[index];
    uint32_t available = s.rawSize - (rva - s.virtualAddress);
    *section = index;
    return TreeReader(b, image, offset, available).Read(types, error);
}

bool KeyLess(const Key& a, const Key& b)
{
    // Named entries come first, in name order; numbered ones follow in
    // ascending order, as the loader's binary search expects.
    if (a.named != b.named)
        return a.named;
    if (a.named) {
        auto upper = [](char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; };
        return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(),
                                            b.name.end(), [&](char16_t x, char16_t y) {
                                                return upper(x) < upper(y);
                                            });
    }
    return a.id < b.id;
}

// Lays the tree out as the loader reads it: the root table, the type
// tables, the name tables, the data entries, the name strings, then the
// data, each datum 8-byte aligned. The external datum (the package) comes
// last, so that it can be streamed after everything else.
class TreeWriter {
public:
    explicit TreeWriter(std::vector<Type>& types) : types_(types)
    {
        for (Type& type : types_)
            std::stable_sort(type.names.begin(), type.names.end(),
                             [](const Name& a, const Name& b) { return KeyLess(a.key, b.key); });
        std::stable_sort(types_.begin(), types_.end(),
                         [](const Type& a, const Type& b) { return KeyLess(a.key, b.key); });
        for (Type& type : types_)
            for (Name& name : type.names)
                for (Leaf& leaf : name.leaves)
                    leaves_.push_back(&leaf);
    }

    // head: the section's bytes up to the external datum; total: the
    // section's length with it.
    void Layout(uint32_t sectionRva, std::string* head, uint64_t* total)
    {
        uint32_t tablesEnd = TableSize(types_.size());
        std::vector<uint32_t> nameTables, leafTables;
        for (Type& type : types_) {
            nameTables.push_back(tablesEnd);
            tablesEnd += TableSize(type.names.size());
        }
        for (Type& type : types_) {
            for (Name& name : type.names) {
                leafTables.push_back(tablesEnd);
                tablesEnd += TableSize(name.leaves.size());
            }
        }
        const uint32_t entriesAt = tablesEnd;
        const uint32_t stringsAt = entriesAt + uint32_t(leaves_.size()) * 16;
        std::string strings;
        std::vector<uint32_t> typeStrings, nameStrings;
        for (Type& type : types_) {
            typeStrings.push_back(AddString(stringsAt, type.key, &strings));
            for (Name& name : type.names)
                nameStrings.push_back(AddString(stringsAt, name.key, &strings));
        }

        std::vector<uint64_t> dataAt(leaves_.size());
        uint64_t at = AlignUp(stringsAt + strings.size(), 8);
        for (size_t i = 0; i < leaves_.size(); ++i) {
            if (leaves_[i]->external)
                continue;
            dataAt[i] = at;
            at = AlignUp(at + leaves_[i]->data.size(), 8);
        }
        *total = at;
        for (size_t i = 0; i < leaves_.size(); ++i) {
            if (leaves_[i]->external) {
                dataAt[i] = at;
                *total = at + leaves_[i]->externalSize;
            }
        }

        std::string& out = *head;
        PutTable(out, types_.size(), [&](size_t i) { return types_[i].key.named; });
        for (size_t i = 0; i < types_.size(); ++i)
            PutEntry(out, types_[i].key, typeStrings[i], nameTables[i] | 0x80000000u);
        size_t nameIndex = 0;
        for (Type& type : types_) {
            PutTable(out, type.names.size(), [&](size_t i) { return type.names[i].key.named; });
            for (Name& name : type.names) {
                PutEntry(out, name.key, nameStrings[nameIndex], leafTables[nameIndex] | 0x80000000u);
                ++nameIndex;
            }
        }
        size_t leafIndex = 0;
        for (Type& type : types_) {
            for (Name& name : type.names) {
                PutTable(out, name.leaves.size(), [](size_t) { return false; });
                for (Leaf& leaf : name.leaves) {
                    Key language;
                    language.id = leaf.language;
                    PutEntry(out, language, 0, entriesAt + uint32_t(leafIndex++) * 16);
                }
            }
        }
        for (size_t i = 0; i < leaves_.size(); ++i) {
            const Leaf& leaf = *leaves_[i];
            Append32(out, uint32_t(sectionRva + dataAt[i]));
            Append32(out, uint32_t(leaf.external ? leaf.externalSize : leaf.data.size()));
            Append32(out, leaf.codePage);
            Append32(out, 0);
        }
        out += strings;
        for (size_t i = 0; i < leaves_.size(); ++i) {
            if (leaves_[i]->external)
                continue;
            out.resize(dataAt[i], '\0');
            out += leaves_[i]->data;
        }
        out.resize(at, '\0');
    }

private:
    static uint32_t TableSize(size_t entries) { return uint32_t(16 + entries * 8); }

    // Where the key's name string goes (0 for a numbered key).
    static uint32_t AddString(uint32_t stringsAt, const Key& key, std::string* strings)
    {
        if (!key.named)
            return 0;
        uint32_t at = stringsAt + uint32_t(strings->size());
        Append16(*strings, uint16_t(key.name.size()));
        for (char16_t unit : key.name)
            Append16(*strings, uint16_t(unit));
        return at;
    }

    template <typename IsNamed>
    static void PutTable(std::string& out, size_t count, IsNamed isNamed)
    {
        uint16_t named = 0;
        for (size_t i = 0; i < count; ++i)
            named += isNamed(i) ? 1 : 0;
        Append32(out, 0);  // characteristics
        Append32(out, 0);  // no time stamp, so the same input gives the same bytes
        Append16(out, 0);
        Append16(out, 0);
        Append16(out, named);
        Append16(out, uint16_t(count - named));
    }

    static void PutEntry(std::string& out, const Key& key, uint32_t stringAt, uint32_t target)
    {
        Append32(out, key.named ? (stringAt | 0x80000000u) : key.id);
        Append32(out, target);
    }

    std::vector<Type>& types_;
    std::vector<Leaf*> leaves_;
};

// Forwards the bytes and keeps the PE checksum of everything written.
class ChecksumOutput : public OxPeOutput {
public:
    explicit ChecksumOutput(OxPeOutput& inner) : inner_(inner) {}
    bool Write(const void* bytes, size_t length) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        for (size_t i = 0; i < length; ++i) {
            if (!odd_) {
                low_ = p[i];
                odd_ = true;
                continue;
            }
            Add(uint32_t(low_) | uint32_t(p[i]) << 8);
            odd_ = false;
        }
        written_ += length;
        return inner_.Write(bytes, length);
    }
    bool Patch(uint64_t offset, const void* bytes, size_t length) override
    {
        return inner_.Patch(offset, bytes, length);
    }
    uint64_t Written() const { return written_; }
    // The checksum field itself was written as zero, as the sum requires.
    uint32_t Checksum() const
    {
        uint32_t sum = sum_;
        if (odd_) {
            sum += low_;
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
        return uint32_t((sum & 0xFFFF) + written_);
    }

private:
    void Add(uint32_t word)
    {
        sum_ += word;
        sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
    }

    OxPeOutput& inner_;
    uint32_t sum_ = 0;
    uint8_t low_ = 0;
    bool odd_ = false;
    uint64_t written_ = 0;
};

bool WriteZeros(OxPeOutput& out, uint64_t count)
{
    static const char zeros[4096] = {};
    while (count) {
        size_t chunk = count < sizeof(zeros) ? size_t(count) : sizeof(zeros);
        if (!out.Write(zeros, chunk))
            return false;
        count -= chunk;
    }
    return true;
}

void PutSection(std::string& headers, uint64_t at, const Section& s)
{
    memcpy(&headers[at], s.name, 8);
    Put32(headers, at + 8, s.virtualSize);
    Put32(headers, at + 12, s.virtualAddress);
    Put32(headers, at + 16, s.rawSize);
    Put32(headers, at + 20, s.rawPointer);
    memcpy(&headers[at + 24], s.rest.data(), 16);
}

// A section that only holds the base relocations can move: nothing refers to
// its addresses but the relocation directory itself.
bool IsMovable(const std::string& b, const Image& image, int index)
{
    const Section& s = image.sections[index];
    uint32_t relocRva = DirectoryRva(b, image, kDirBaseReloc);
    if (relocRva != s.virtualAddress)
        return false;
    for (uint32_t d = 0; d < image.directoryCount; ++d) {
        if (d == kDirBaseReloc || d == kDirSecurity)
            continue;
        uint32_t rva = DirectoryRva(b, image, d);
        if (rva && SectionOfRva(image, rva) == index)
            return false;
    }
    return true;
}

}  // namespace

bool OxPeFindResource(const std::string& image, uint16_t type, uint16_t name, uint64_t* offset,
                      uint32_t* size, std::string* error)
{
    Image parsed;
    std::vector<Type> types;
    int section = -1;
    if (!ParseImage(image, &parsed, error) || !LoadTree(image, parsed, &types, &section, error))
        return false;
    for (const Type& t : types) {
        if (t.key.named || t.key.id != type)
            continue;
        for (const Name& n : t.names) {
            if (n.key.named || n.key.id != name || n.leaves.empty())
                continue;
            *offset = n.leaves.front().fileOffset;
            *size = uint32_t(n.leaves.front().data.size());
            return true;
        }
    }
    *error = "the file carries no resource of type " + std::to_string(type) + ", name " +
             std::to_string(name);
    return false;
}

namespace {

// Puts the external datum in as (type, name), replacing every language of
// an earlier one under the first language it had (neutral for a new one).
void InsertExternal(std::vector<Type>& types, uint16_t type, uint16_t name, uint64_t size)
{
    auto typeIt = std::find_if(types.begin(), types.end(),
                               [&](const Type& t) { return !t.key.named && t.key.id == type; });
    if (typeIt == types.end()) {
        types.emplace_back();
        typeIt = types.end() - 1;
        typeIt->key.id = type;
    }
    auto nameIt = std::find_if(typeIt->names.begin(), typeIt->names.end(),
                               [&](const Name& n) { return !n.key.named && n.key.id == name; });
    if (nameIt == typeIt->names.end()) {
        typeIt->names.emplace_back();
        nameIt = typeIt->names.end() - 1;
        nameIt->key.id = name;
    }
    Leaf leaf;
    leaf.language = nameIt->leaves.empty() ? 0 : nameIt->leaves.front().language;
    leaf.external = true;
    leaf.externalSize = size;
    nameIt->leaves.assign(1, leaf);
}

// Where the new resource section goes, and what moves behind it.
//
// When the old resource section is followed only by sections that may move
// (the base relocations), the new one takes its place and those follow it.
// Otherwise the new one is appended as a further section and the old one
// stays behind, unused, under the name .oldrsrc.
struct SectionPlan {
    std::vector<Section> sections;  // the new section table
    std::vector<int> moved;         // old indices of the sections behind the new one
    bool inPlace = false;           // the new section replaces the old one
    Section resource{};
    uint64_t sectionsEnd = 0;  // where the stub's section data ends
    uint64_t keptEnd = 0;      // the stub's bytes kept in front of the new section
    uint64_t prefixEnd = 0;    // keptEnd and zeros up to the new section's page
    uint32_t relocShift = 0;
    uint64_t imageSize = 0;
};

uint64_t VirtualEnd(const Section& s)
{
    return uint64_t(s.virtualAddress) + std::max(s.virtualSize, s.rawSize);
}

bool PlanSections(const std::string& b, const Image& image, int rsrc, SectionPlan* plan,
                  std::string* error)
{
    plan->sectionsEnd = image.sizeOfHeaders;
    for (const Section& s : image.sections)
        if (s.rawSize)
            plan->sectionsEnd = std::max<uint64_t>(plan->sectionsEnd, uint64_t(s.rawPointer) + s.rawSize);
    bool inPlace = rsrc >= 0;
    for (int i = rsrc + 1; inPlace && i < int(image.sections.size()); ++i)
        inPlace = IsMovable(b, image, i);
    // The grown section must not run into a section that stays where it is.
    for (int i = 0; inPlace && i < rsrc; ++i)
        inPlace = VirtualEnd(image.sections[i]) <= image.sections[rsrc].virtualAddress;

    plan->sections = image.sections;
    plan->prefixEnd = inPlace ? image.sections[rsrc].rawPointer
                              : AlignUp(plan->sectionsEnd, image.fileAlignment);
    size_t fixedCount = inPlace ? size_t(rsrc) : plan->sections.size();
    for (size_t i = 0; i < fixedCount; ++i) {
        const Section& s = image.sections[i];
        if (s.rawSize && uint64_t(s.rawPointer) + s.rawSize > plan->prefixEnd) {
            *error = "the stub's sections are laid out in an unusual order";
            return false;
        }
    }
    plan->keptEnd = plan->prefixEnd;
    plan->prefixEnd = AlignUp(plan->prefixEnd, std::max(kFilePage, image.fileAlignment));
    plan->inPlace = inPlace;
    if (inPlace) {
        plan->resource = image.sections[rsrc];
        for (size_t i = rsrc + 1; i < image.sections.size(); ++i)
            plan->moved.push_back(int(i));
        plan->sections.resize(rsrc);
        return true;
    }
    uint64_t headerEnd =
        image.sectionTableOffset + uint64_t(plan->sections.size() + 1) * kSectionHeaderSize;
    uint64_t firstRaw = plan->prefixEnd;
    for (const Section& s : plan->sections)
        if (s.rawSize)
            firstRaw = std::min<uint64_t>(firstRaw, s.rawPointer);
    if (headerEnd > image.sizeOfHeaders || headerEnd > firstRaw) {
        *error = "the stub has no room for another section header";
        return false;
    }
    if (rsrc >= 0)
        memcpy(plan->sections[rsrc].name, ".oldrsrc", 8);
    memcpy(plan->resource.name, ".rsrc\0\0\0", 8);
    plan->resource.rest.assign(16, '\0');
    Put32(plan->resource.rest, 12, kInitializedData | kMemRead);
    uint64_t virtualEnd = 0;
    for (const Section& s : plan->sections)
        virtualEnd = std::max(virtualEnd, VirtualEnd(s));
    plan->resource.virtualAddress = uint32_t(AlignUp(virtualEnd, image.sectionAlignment));
    return true;
}

// Gives the new section its size and puts the moved sections behind it.
bool PlaceSections(const Image& image, uint64_t resourceLength, SectionPlan* plan,
                   std::string* error)
{
    Section& resource = plan->resource;
    if (resource.virtualAddress + AlignUp(resourceLength + 1, image.sectionAlignment) > 0xFFFFFFFFull) {
        *error = "the installer would be too large for a Windows executable";
        return false;
    }
    resource.virtualSize = uint32_t(resourceLength);
    resource.rawPointer = uint32_t(plan->prefixEnd);
    // At least one byte of padding follows the data, so an installer never
    // ends with the last bytes of its package: a tool can tell the two apart.
    resource.rawSize = uint32_t(AlignUp(resourceLength + 1, image.fileAlignment));
    plan->sections.push_back(resource);
    uint64_t nextRaw = uint64_t(resource.rawPointer) + resource.rawSize;
    uint64_t nextVirtual = AlignUp(resource.virtualAddress + resourceLength, image.sectionAlignment);
    for (int index : plan->moved) {
        Section s = image.sections[index];
        plan->relocShift = uint32_t(nextVirtual) - s.virtualAddress;
        s.virtualAddress = uint32_t(nextVirtual);
        if (s.rawSize) {
            s.rawPointer = uint32_t(nextRaw);
            nextRaw += s.rawSize;
        }
        nextVirtual = AlignUp(VirtualEnd(s), image.sectionAlignment);
        plan->sections.push_back(s);
    }
    for (const Section& s : plan->sections)
        plan->imageSize = std::max(plan->imageSize, VirtualEnd(s));
    plan->imageSize = AlignUp(plan->imageSize, image.sectionAlignment);
    return true;
}

// What follows the sections in the stub: a signature is dropped (it could
// not stay valid), other trailing data (a symbol table) is kept.
std::string TrailingData(const std::string& b, const Image& image, uint64_t sectionsEnd,
                         bool* droppedSignature)
{
    uint32_t signatureAt = DirectoryRva(b, image, kDirSecurity);
    uint32_t signatureSize = DirectorySize(b, image, kDirSecurity);
    *droppedSignature = signatureAt != 0 && signatureSize != 0;
    uint64_t end = b.size();
    if (*droppedSignature && signatureAt >= sectionsEnd &&
        uint64_t(signatureAt) + signatureSize >= b.size())
        end = signatureAt;
    return sectionsEnd < end ? b.substr(sectionsEnd, end - sectionsEnd) : std::string();
}

// The stub's bytes in front of the new section, with the headers rewritten
// for the new layout (checksum zero until the end).
bool NewPrefix(const std::string& b, const Image& image, const SectionPlan& plan, int rsrc,
               uint64_t resourceLength, uint64_t trailingAt, uint64_t trailingLength,
               std::string* prefix, std::string* error)
{
    *prefix = b.substr(0, std::min(plan.keptEnd, plan.sectionsEnd));
    prefix->resize(plan.prefixEnd, '\0');
    std::string& p = *prefix;
    Put16(p, image.peOffset + 6, uint16_t(plan.sections.size()));
    uint32_t symbols = U32(b, image.peOffset + 12);
    if (symbols >= plan.sectionsEnd && symbols < plan.sectionsEnd + trailingLength)
        Put32(p, image.peOffset + 12, uint32_t(symbols - plan.sectionsEnd + trailingAt));
    uint32_t initialized = U32(b, image.optionalOffset + 8);
    uint32_t oldResourceRaw = plan.inPlace ? image.sections[rsrc].rawSize : 0;
    Put32(p, image.optionalOffset + 8, initialized - oldResourceRaw + plan.resource.rawSize);
    Put32(p, image.optionalOffset + 56, uint32_t(plan.imageSize));
    Put32(p, image.optionalOffset + 64, 0);
    Put32(p, image.directoryOffset + kDirResource * 8, plan.resource.virtualAddress);
    Put32(p, image.directoryOffset + kDirResource * 8 + 4, uint32_t(resourceLength));
    if (image.directoryCount > kDirSecurity) {
        Put32(p, image.directoryOffset + kDirSecurity * 8, 0);
        Put32(p, image.directoryOffset + kDirSecurity * 8 + 4, 0);
    }
    if (!plan.moved.empty() && image.directoryCount > kDirBaseReloc) {
        uint32_t relocRva = DirectoryRva(b, image, kDirBaseReloc);
        Put32(p, image.directoryOffset + kDirBaseReloc * 8, relocRva + plan.relocShift);
    }
    for (size_t i = 0; i < plan.sections.size(); ++i) {
        uint64_t at = image.sectionTableOffset + i * kSectionHeaderSize;
        if (at + kSectionHeaderSize > p.size()) {
            *error = "the stub has no room for its section table";
            return false;
        }
        PutSection(p, at, plan.sections[i]);
    }
    return true;
}

}  // namespace

bool OxPeEmbedResource(const std::string& b, uint16_t type, uint16_t name, uint64_t size,
                       OxPeDataSource& data, OxPeOutput& rawOut, bool* droppedSignature,
                       std::string* error)
{
    Image image;
    std::vector<Type> types;
    int rsrc = -1;
    if (!ParseImage(b, &image, error) || !LoadTree(b, image, &types, &rsrc, error))
        return false;
    if (size > 0xFFFFFFFFull) {
        *error = "the data is too large for a resource";
        return false;
    }
    InsertExternal(types, type, name, size);

    SectionPlan plan;
    if (!PlanSections(b, image, rsrc, &plan, error))
        return false;
    std::string head;
    uint64_t resourceLength = 0;
    TreeWriter(types).Layout(plan.resource.virtualAddress, &head, &resourceLength);
    if (!PlaceSections(image, resourceLength, &plan, error))
        return false;
    const std::string trailing = TrailingData(b, image, plan.sectionsEnd, droppedSignature);
    const Section& last = plan.sections.back();
    const uint64_t trailingAt = uint64_t(last.rawPointer) + last.rawSize;
    std::string prefix;
    if (!NewPrefix(b, image, plan, rsrc, resourceLength, trailingAt, trailing.size(), &prefix, error))
        return false;

    ChecksumOutput out(rawOut);
    auto failed = [&]() {
        *error = "writing the installer failed (is the disk full?)";
        return false;
    };
    if (!out.Write(prefix.data(), prefix.size()) || !out.Write(head.data(), head.size()))
        return failed();
    uint64_t before = out.Written();
    if (!data.Stream(out, error))
        return false;
    if (out.Written() - before != size) {
        *error = "the data changed size while it was embedded";
        return false;
    }
    if (!WriteZeros(out, plan.resource.rawSize - resourceLength))
        return failed();
    for (int index : plan.moved) {
        const Section& s = image.sections[index];
        if (s.rawSize && !out.Write(b.data() + s.rawPointer, s.rawSize))
            return failed();
    }
    if (!out.Write(trailing.data(), trailing.size()))
        return failed();
    uint8_t checksum[4];
    uint32_t value = out.Checksum();
    for (int i = 0; i < 4; ++i)
        checksum[i] = uint8_t(value >> (8 * i));
    if (!out.Patch(image.optionalOffset + 64, checksum, 4))
        return failed();
    return true;
}

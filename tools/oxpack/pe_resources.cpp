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

// Lays the tree out as tables, data entries, name strings, then the data.
class TreeWriter {
public:
    explicit TreeWriter(std::vector<Type>& types) : types_(types) {}

    // The section bytes before the external data, and where it goes.
    void Layout(uint32_t sectionRva, std::string* head, uint64_t* externalAt, uint64_t* total)
    {
        for (Type& type : types_) {
            std::stable_sort(type.names.begin(), type.names.end(),
                             [](const Name& a, const Name& b) { return KeyLess(a.key, b.key); });
        }
        std::stable_sort(types_.begin(), types_.end(),
                         [](const Type& a, const Type& b) { return KeyLess(a.key, b.key); });

        uint32_t tables = TableSize(types_.size());
        std::vector<uint32_t> typeTableAt, nameTableAt;
        for (Type& type : types_) {
            typeTableAt.push_back(tables);
            tables += TableSize(type.names.size());
        }
        for (Type& type : types_) {
            for (Name& name : type.names) {
                nameTableAt.push_back(tables);
                tables += TableSize(name.leaves.size());
            }
        }
        uint32_t leafCount = 0;
        for (Type& type : types_)
            for (Name& name : type.names)
                leafCount += uint32_t(name.leaves.size());
        uint32_t stringsAt = tables + leafCount * 16;
        std::string strings;
        std::vector<uint32_t> typeStringAt, nameStringAt;
        for (Type& type : types_) {
            typeStringAt.push_back(type.key.named ? AddString(stringsAt, type.key.name, &strings) : 0);
            for (Name& name : type.names)
                nameStringAt.push_back(name.key.named ? AddString(stringsAt, name.key.name, &strings) : 0);
        }
        uint64_t dataAt = AlignUp(stringsAt + strings.size(), 8);

        // Tables.
        std::string& out = *head;
        size_t n = 0, leafIndex = 0;
        WriteTableHeader(out, types_.size(), [&](size_t i) { return types_[i].key.named; });
        for (size_t i = 0; i < types_.size(); ++i)
            WriteEntry(out, types_[i].key, typeStringAt[i], typeTableAt[i] | 0x80000000u);
        for (Type& type : types_) {
            WriteTableHeader(out, type.names.size(), [&](size_t i) { return type.names[i].key.named; });
            for (Name& name : type.names) {
                WriteEntry(out, name.key, nameStringAt[n], nameTableAt[n] | 0x80000000u);
                ++n;
            }
        }
        uint32_t leafEntriesAt = tables;
        for (Type& type : types_) {
            for (Name& name : type.names) {
                WriteTableHeader(out, name.leaves.size(), [](size_t) { return false; });
                for (Leaf& leaf : name.leaves) {
                    Key key;
                    key.id = leaf.language;
                    WriteEntry(out, key, 0, leafEntriesAt + uint32_t(leafIndex) * 16);
                    ++leafIndex;
                }
            }
        }
        // Data entries; external data is placed after all the rest.
        uint64_t at = dataAt;
        std::string data;
        for (Type& type : types_) {
            for (Name& name : type.names) {
                for (Leaf& leaf : name.leaves) {
                    if (leaf.external)
                        continue;
                    placed_.push_back({&leaf, at});
                    data.resize(at - dataAt, '\0');
                    data += leaf.data;
                    at = AlignUp(at + leaf.data.size(), 8);
                }
            }
        }
        *externalAt = at;
        data.resize(at - dataAt, '\0');
        for (Type& type : types_) {
            for (Name& name : type.names) {
                for (Leaf& leaf : name.leaves) {
                    uint64_t leafAt = leaf.external ? *externalAt : PlacedAt(&leaf);
                    uint64_t size = leaf.external ? leaf.externalSize : leaf.data.size();
                    Append32(out, uint32_t(sectionRva + leafAt));
                    Append32(out, uint32_t(size));
                    Append32(out, leaf.codePage);
                    Append32(out, 0);
                }
            }
        }
        out += strings;
        out.resize(dataAt, '\0');
        out += data;
        *total = at;
        for (Type& type : types_)
            for (Name& name : type.names)
                for (Leaf& leaf : name.leaves)
                    if (leaf.external)
                        *total = at + leaf.externalSize;
    }

private:
    static uint32_t TableSize(size_t entries) { return uint32_t(16 + entries * 8); }

    static uint32_t AddString(uint32_t stringsAt, const std::u16string& text, std::string* strings)
    {
        uint32_t at = stringsAt + uint32_t(strings->size());
        Append16(*strings, uint16_t(text.size()));
        for (char16_t unit : text)
            Append16(*strings, uint16_t(unit));
        return at;
    }

    template <typename IsNamed>
    static void WriteTableHeader(std::string& out, size_t count, IsNamed isNamed)
    {
        uint16_t named = 0;
        for (size_t i = 0; i < count; ++i)
            named += isNamed(i) ? 1 : 0;
        Append32(out, 0);  // characteristics
        Append32(out, 0);  // time stamp: none, so the same input gives the same bytes
        Append16(out, 0);
        Append16(out, 0);
        Append16(out, named);
        Append16(out, uint16_t(count - named));
    }

    static void WriteEntry(std::string& out, const Key& key, uint32_t stringAt, uint32_t target)
    {
        Append32(out, key.named ? (stringAt | 0x80000000u) : key.id);
        Append32(out, target);
    }

    uint64_t PlacedAt(const Leaf* leaf) const
    {
        for (const auto& [placed, at] : placed_)
            if (placed == leaf)
                return at;
        return 0;
    }

    std::vector<Type>& types_;
    std::vector<std::pair<const Leaf*, uint64_t>> placed_;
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
    if (!ParseImage(image, &parsed, error))
        return false;
    std::vector<Type> types;
    int section = -1;
    if (!LoadTree(image, parsed, &types, &section, error))
        return false;
    // LoadTree has checked every table and entry; now walk the raw tables
    // for the position of the data.
    uint32_t rva = DirectoryRva(image, parsed, kDirResource);
    uint64_t root = 0;
    if (section < 0 || !FileOffsetOf(image, parsed, rva, 16, &root)) {
        *error = "the file carries no package resource";
        return false;
    }
    auto findChild = [&](uint64_t table, uint32_t id, bool first, uint32_t* target) {
        uint32_t named = U16(image, table + 12), ids = U16(image, table + 14);
        for (uint32_t i = 0; i < named + ids; ++i) {
            uint64_t entry = table + 16 + uint64_t(i) * 8;
            uint32_t key = U32(image, entry);
            if ((!first && (key & 0x80000000u)) || (!first && key != id))
                continue;
            *target = U32(image, entry + 4) & 0x7FFFFFFFu;
            return true;
        }
        return false;
    };
    uint32_t typeTable = 0, nameTable = 0, dataEntry = 0;
    if (!findChild(root, type, false, &typeTable) || !findChild(root + typeTable, name, false, &nameTable) ||
        !findChild(root + nameTable, 0, true, &dataEntry)) {
        *error = "the file carries no package resource (type 256, name 170)";
        return false;
    }
    uint32_t dataRva = U32(image, root + dataEntry);
    *size = U32(image, root + dataEntry + 4);
    if (!FileOffsetOf(image, parsed, dataRva, *size, offset)) {
        *error = "the package resource lies outside the file";
        return false;
    }
    return true;
}

bool OxPeEmbedResource(const std::string& b, uint16_t type, uint16_t name, uint64_t size,
                       OxPeDataSource& data, OxPeOutput& rawOut, bool* droppedSignature,
                       std::string* error)
{
    Image image;
    if (!ParseImage(b, &image, error))
        return false;
    std::vector<Type> types;
    int rsrc = -1;
    if (!LoadTree(b, image, &types, &rsrc, error))
        return false;
    if (size > 0xFFFFFFFFull) {
        *error = "the package is too large for a resource";
        return false;
    }

    // Put the package in: replace every language of it, keeping the first.
    auto typeIt = std::find_if(types.begin(), types.end(),
                               [&](const Type& t) { return !t.key.named && t.key.id == type; });
    if (typeIt == types.end()) {
        Type t;
        t.key.id = type;
        types.push_back(t);
        typeIt = types.end() - 1;
    }
    auto nameIt = std::find_if(typeIt->names.begin(), typeIt->names.end(),
                               [&](const Name& n) { return !n.key.named && n.key.id == name; });
    if (nameIt == typeIt->names.end()) {
        Name n;
        n.key.id = name;
        typeIt->names.push_back(n);
        nameIt = typeIt->names.end() - 1;
    }
    Leaf leaf;
    leaf.language = nameIt->leaves.empty() ? 0 : nameIt->leaves.front().language;
    leaf.external = true;
    leaf.externalSize = size;
    nameIt->leaves.assign(1, leaf);

    // Where the new resource section goes.
    uint64_t sectionsEnd = image.sizeOfHeaders;
    for (const Section& s : image.sections)
        if (s.rawSize)
            sectionsEnd = std::max<uint64_t>(sectionsEnd, uint64_t(s.rawPointer) + s.rawSize);
    bool inPlace = rsrc >= 0;
    for (int i = rsrc + 1; inPlace && i < int(image.sections.size()); ++i)
        inPlace = IsMovable(b, image, i);
    // The grown section must not run into a section that stays where it is.
    for (int i = 0; inPlace && i < rsrc; ++i) {
        const Section& s = image.sections[i];
        inPlace = uint64_t(s.virtualAddress) + std::max(s.virtualSize, s.rawSize) <=
                  image.sections[rsrc].virtualAddress;
    }
    std::vector<Section> sections = image.sections;
    std::vector<int> moved;  // old indices of sections that follow the new one
    size_t fixedCount = inPlace ? size_t(rsrc) : sections.size();
    uint64_t prefixEnd = inPlace ? image.sections[rsrc].rawPointer : AlignUp(sectionsEnd, image.fileAlignment);
    for (size_t i = 0; i < fixedCount; ++i) {
        const Section& s = image.sections[i];
        if (s.rawSize && uint64_t(s.rawPointer) + s.rawSize > prefixEnd) {
            *error = "the stub's sections are laid out in an unusual order";
            return false;
        }
    }
    Section resource{};
    uint32_t resourceRva;
    if (inPlace) {
        resource = image.sections[rsrc];
        resourceRva = resource.virtualAddress;
        for (size_t i = rsrc + 1; i < image.sections.size(); ++i)
            moved.push_back(int(i));
        sections.resize(rsrc);
    } else {
        uint64_t headerEnd = image.sectionTableOffset + uint64_t(sections.size() + 1) * kSectionHeaderSize;
        uint64_t firstRaw = prefixEnd;
        for (const Section& s : sections)
            if (s.rawSize)
                firstRaw = std::min<uint64_t>(firstRaw, s.rawPointer);
        if (headerEnd > image.sizeOfHeaders || headerEnd > firstRaw) {
            *error = "the stub has no room for another section header";
            return false;
        }
        if (rsrc >= 0)
            memcpy(sections[rsrc].name, ".oldrsrc", 8);
        memcpy(resource.name, ".rsrc\0\0\0", 8);
        resource.rest.assign(16, '\0');
        Put32(resource.rest, 12, kInitializedData | kMemRead);
        uint64_t virtualEnd = 0;
        for (const Section& s : sections)
            virtualEnd = std::max<uint64_t>(virtualEnd, uint64_t(s.virtualAddress) + std::max(s.virtualSize, s.rawSize));
        resourceRva = uint32_t(AlignUp(virtualEnd, image.sectionAlignment));
    }

    std::string head;
    uint64_t externalAt = 0, resourceLength = 0;
    TreeWriter(types).Layout(resourceRva, &head, &externalAt, &resourceLength);
    if (resourceRva + AlignUp(resourceLength, image.sectionAlignment) > 0xFFFFFFFFull) {
        *error = "the installer would be too large for a Windows executable";
        return false;
    }
    resource.virtualAddress = resourceRva;
    resource.virtualSize = uint32_t(resourceLength);
    resource.rawPointer = uint32_t(prefixEnd);
    // At least one byte of padding follows the data, so an installer never
    // ends with the last bytes of its package: a tool can tell the two apart.
    resource.rawSize = uint32_t(AlignUp(resourceLength + 1, image.fileAlignment));
    sections.push_back(resource);
    uint64_t nextRaw = uint64_t(resource.rawPointer) + resource.rawSize;
    uint64_t nextVirtual = AlignUp(uint64_t(resourceRva) + resourceLength, image.sectionAlignment);
    uint32_t relocShift = 0;
    for (int index : moved) {
        Section s = image.sections[index];
        relocShift = uint32_t(nextVirtual) - s.virtualAddress;
        s.virtualAddress = uint32_t(nextVirtual);
        if (s.rawSize) {
            s.rawPointer = uint32_t(nextRaw);
            nextRaw += s.rawSize;
        }
        nextVirtual = AlignUp(nextVirtual + std::max(s.virtualSize, s.rawSize), image.sectionAlignment);
        sections.push_back(s);
    }
    uint64_t imageSize = 0;
    for (const Section& s : sections)
        imageSize = std::max<uint64_t>(imageSize, uint64_t(s.virtualAddress) + std::max(s.virtualSize, s.rawSize));
    imageSize = AlignUp(imageSize, image.sectionAlignment);

    // What follows the sections in the stub: a signature is dropped, other
    // trailing data (a symbol table) is kept behind the new sections.
    uint32_t signatureAt = DirectoryRva(b, image, kDirSecurity);
    uint32_t signatureSize = DirectorySize(b, image, kDirSecurity);
    *droppedSignature = signatureAt != 0 && signatureSize != 0;
    uint64_t overlayEnd = b.size();
    if (*droppedSignature && signatureAt >= sectionsEnd && uint64_t(signatureAt) + signatureSize >= b.size())
        overlayEnd = signatureAt;
    std::string overlay = sectionsEnd < overlayEnd ? b.substr(sectionsEnd, overlayEnd - sectionsEnd) : std::string();
    uint64_t overlayAt = nextRaw;

    // The headers.
    std::string prefix = b.substr(0, std::min(prefixEnd, sectionsEnd));
    prefix.resize(prefixEnd, '\0');
    Put16(prefix, image.peOffset + 6, uint16_t(sections.size()));
    uint32_t symbols = U32(b, image.peOffset + 12);
    if (symbols >= sectionsEnd && symbols < overlayEnd)
        Put32(prefix, image.peOffset + 12, uint32_t(symbols - sectionsEnd + overlayAt));
    uint32_t initialized = U32(b, image.optionalOffset + 8);
    uint32_t oldResourceRaw = (inPlace && rsrc >= 0) ? image.sections[rsrc].rawSize : 0;
    Put32(prefix, image.optionalOffset + 8, initialized - oldResourceRaw + resource.rawSize);
    Put32(prefix, image.optionalOffset + 56, uint32_t(imageSize));
    Put32(prefix, image.optionalOffset + 64, 0);  // checksum, patched at the end
    Put32(prefix, image.directoryOffset + kDirResource * 8, resourceRva);
    Put32(prefix, image.directoryOffset + kDirResource * 8 + 4, uint32_t(resourceLength));
    if (image.directoryCount > kDirSecurity) {
        Put32(prefix, image.directoryOffset + kDirSecurity * 8, 0);
        Put32(prefix, image.directoryOffset + kDirSecurity * 8 + 4, 0);
    }
    if (!moved.empty() && image.directoryCount > kDirBaseReloc) {
        uint32_t relocRva = DirectoryRva(b, image, kDirBaseReloc);
        Put32(prefix, image.directoryOffset + kDirBaseReloc * 8, relocRva + relocShift);
    }
    for (size_t i = 0; i < sections.size(); ++i) {
        uint64_t at = image.sectionTableOffset + i * kSectionHeaderSize;
        if (at + kSectionHeaderSize > prefix.size()) {
            *error = "the stub has no room for its section table";
            return false;
        }
        PutSection(prefix, at, sections[i]);
    }
    ChecksumOutput out(rawOut);
    auto fail = [&]() {
        *error = "writing the installer failed";
        return false;
    };
    if (!out.Write(prefix.data(), prefix.size()))
        return fail();
    if (!out.Write(head.data(), head.size()))
        return fail();
    uint64_t before = out.Written();
    if (!data.Stream(out, error))
        return false;
    if (out.Written() - before != size) {
        *error = "the package changed size while it was embedded";
        return false;
    }
    if (!WriteZeros(out, resource.rawSize - resourceLength))
        return fail();
    for (int index : moved) {
        const Section& s = image.sections[index];
        if (s.rawSize && !out.Write(b.data() + s.rawPointer, s.rawSize))
            return fail();
    }
    if (!out.Write(overlay.data(), overlay.size()))
        return fail();
    uint8_t checksum[4];
    uint32_t value = out.Checksum();
    for (int i = 0; i < 4; ++i)
        checksum[i] = uint8_t(value >> (8 * i));
    if (!out.Patch(image.optionalOffset + 64, checksum, 4))
        return fail();
    return true;
}

#include "tools/oxpack/pe_resource_tree.h"

#include <algorithm>

namespace oxpe {

namespace {

class TreeReader {
 public:
  TreeReader(const std::string& b, const Image& image, uint64_t rootOffset, uint32_t rootSize)
      : b_(b), image_(image), root_(rootOffset), size_(rootSize) {}

  bool Read(std::vector<Type>* types, std::string* error) {
    std::vector<std::pair<Key, uint32_t>> typeEntries;
    if (!ReadTable(0, &typeEntries, true, error)) return false;
    for (auto& [typeKey, typeAt] : typeEntries) {
      Type type;
      type.key = typeKey;
      std::vector<std::pair<Key, uint32_t>> nameEntries;
      if (!ReadTable(typeAt, &nameEntries, true, error)) return false;
      for (auto& [nameKey, nameAt] : nameEntries) {
        Name name;
        name.key = nameKey;
        std::vector<std::pair<Key, uint32_t>> languageEntries;
        if (!ReadTable(nameAt, &languageEntries, false, error)) return false;
        for (auto& [languageKey, dataAt] : languageEntries) {
          Leaf leaf;
          leaf.language = languageKey.id;
          if (!ReadLeaf(dataAt, &leaf, error)) return false;
          name.leaves.push_back(std::move(leaf));
        }
        type.names.push_back(std::move(name));
      }
      types->push_back(std::move(type));
    }
    return true;
  }

 private:
  bool Damaged(std::string* error) {
    *error = "the stub's resource section is damaged";
    return false;
  }

  bool ReadTable(uint32_t at, std::vector<std::pair<Key, uint32_t>>* entries, bool subdirectories,
                 std::string* error) {
    if (uint64_t(at) + 16 > size_) return Damaged(error);
    uint32_t count = uint32_t(U16(b_, root_ + at + 12)) + U16(b_, root_ + at + 14);
    if (uint64_t(at) + 16 + uint64_t(count) * 8 > size_) return Damaged(error);
    for (uint32_t i = 0; i < count; ++i) {
      uint64_t entry = root_ + at + 16 + uint64_t(i) * 8;
      uint32_t nameField = U32(b_, entry);
      uint32_t target = U32(b_, entry + 4);
      Key key;
      if (nameField & 0x80000000u) {
        key.named = true;
        uint32_t stringAt = nameField & 0x7FFFFFFFu;
        if (uint64_t(stringAt) + 2 > size_) return Damaged(error);
        uint16_t units = U16(b_, root_ + stringAt);
        if (uint64_t(stringAt) + 2 + uint64_t(units) * 2 > size_) return Damaged(error);
        for (uint16_t u = 0; u < units; ++u)
          key.name.push_back(char16_t(U16(b_, root_ + stringAt + 2 + u * 2)));
      } else {
        key.id = nameField;
      }
      bool isDirectory = (target & 0x80000000u) != 0;
      // Only forward links: a table that pointed back could loop.
      if (isDirectory != subdirectories || (target & 0x7FFFFFFFu) <= at) return Damaged(error);
      entries->emplace_back(std::move(key), target & 0x7FFFFFFFu);
    }
    return true;
  }

  bool ReadLeaf(uint32_t at, Leaf* leaf, std::string* error) {
    if (uint64_t(at) + 16 > size_) return Damaged(error);
    uint32_t rva = U32(b_, root_ + at);
    uint32_t length = U32(b_, root_ + at + 4);
    leaf->codePage = U32(b_, root_ + at + 8);
    uint64_t offset = 0;
    if (!FileOffsetOf(b_, image_, rva, length, &offset)) return Damaged(error);
    leaf->data = b_.substr(offset, length);
    leaf->fileOffset = offset;
    return true;
  }

  const std::string& b_;
  const Image& image_;
  uint64_t root_;
  uint64_t size_;
};

bool KeyLess(const Key& a, const Key& b) {
  // Named entries come first, in name order; numbered ones follow in
  // ascending order, as the loader's binary search expects.
  if (a.named != b.named) return a.named;
  if (a.named) {
    auto upper = [](char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; };
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [&](char16_t x, char16_t y) { return upper(x) < upper(y); });
  }
  return a.id < b.id;
}

class TreeWriter {
 public:
  explicit TreeWriter(std::vector<Type>& types) : types_(types) {
    for (Type& type : types_)
      std::stable_sort(type.names.begin(), type.names.end(),
                       [](const Name& a, const Name& b) { return KeyLess(a.key, b.key); });
    std::stable_sort(types_.begin(), types_.end(),
                     [](const Type& a, const Type& b) { return KeyLess(a.key, b.key); });
    for (Type& type : types_)
      for (Name& name : type.names)
        for (Leaf& leaf : name.leaves) leaves_.push_back(&leaf);
  }

  // head: the section's bytes up to the external datum; total: the
  // section's length with it.
  void Layout(uint32_t sectionRva, std::string* head, uint64_t* total) {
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
      for (Name& name : type.names) nameStrings.push_back(AddString(stringsAt, name.key, &strings));
    }

    std::vector<uint64_t> dataAt(leaves_.size());
    uint64_t at = AlignUp(stringsAt + strings.size(), 8);
    for (size_t i = 0; i < leaves_.size(); ++i) {
      if (leaves_[i]->external) continue;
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
      if (leaves_[i]->external) continue;
      out.resize(dataAt[i], '\0');
      out += leaves_[i]->data;
    }
    out.resize(at, '\0');
  }

 private:
  static uint32_t TableSize(size_t entries) { return uint32_t(16 + entries * 8); }

  // Where the key's name string goes (0 for a numbered key).
  static uint32_t AddString(uint32_t stringsAt, const Key& key, std::string* strings) {
    if (!key.named) return 0;
    uint32_t at = stringsAt + uint32_t(strings->size());
    Append16(*strings, uint16_t(key.name.size()));
    for (char16_t unit : key.name) Append16(*strings, uint16_t(unit));
    return at;
  }

  template <typename IsNamed>
  static void PutTable(std::string& out, size_t count, IsNamed isNamed) {
    uint16_t named = 0;
    for (size_t i = 0; i < count; ++i) named += isNamed(i) ? 1 : 0;
    Append32(out, 0);  // characteristics
    Append32(out, 0);  // no time stamp, so the same input gives the same bytes
    Append16(out, 0);
    Append16(out, 0);
    Append16(out, named);
    Append16(out, uint16_t(count - named));
  }

  static void PutEntry(std::string& out, const Key& key, uint32_t stringAt, uint32_t target) {
    Append32(out, key.named ? (stringAt | 0x80000000u) : key.id);
    Append32(out, target);
  }

  std::vector<Type>& types_;
  std::vector<Leaf*> leaves_;
};

}  // namespace

bool LoadTree(const std::string& b, const Image& image, std::vector<Type>* types, int* section,
              std::string* error) {
  *section = -1;
  uint32_t rva = DirectoryRva(b, image, kDirResource);
  if (rva == 0 || DirectorySize(b, image, kDirResource) == 0) return true;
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

void InsertExternal(std::vector<Type>& types, uint16_t type, uint16_t name, uint64_t size) {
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

void LayoutTree(std::vector<Type>& types, uint32_t sectionRva, std::string* head, uint64_t* total) {
  TreeWriter(types).Layout(sectionRva, head, total);
}

}  // namespace oxpe

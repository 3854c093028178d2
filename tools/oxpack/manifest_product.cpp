// The product an installer carries, read from its setup script the way the
// engine reads SetupInfo: for a package manifest written on the build machine.
#include "tools/oxpack/manifest_product.h"

#include <string.h>

#include <map>
#include <memory>

#include "package/ox_package2_format.h"
#include "tinyxml.h"
#include "tools/oxpack/oxpack_commands.h"
#include "tools/oxpack/tool_platform.h"
#include "tools/oxpack/tool_text.h"

namespace {

// The leading backslash is part of the match: entry paths are compared with this whole string, not
// with its end.
const char16_t kScriptPath[] = u"\\PackageFiles\\SetupScript.xml";
// The engine's rounds are bounded too; a definition that refers to itself
// never settles.
const int kMaxRounds = 16;

// Folds only A to Z, by adding 32 ('P' 80 becomes 'p' 112). Other letters must match exactly,
// which is enough for the ASCII path it is compared with here.
bool SameNameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? char16_t(a[i] + 32) : a[i];
    char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? char16_t(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// The script's code page by its declaration, as the engine chooses it; an
// encoding the engine does not name is read as 1252 here.
uint32_t ScriptCodePage(const TiXmlDocument& document) {
  // Only a declaration that is the document's very first node counts. With a comment ahead of it,
  // or no declaration at all, the encoding stays empty and the answer is 1252.
  const TiXmlNode* first = document.FirstChild();
  const TiXmlDeclaration* declaration = first ? first->ToDeclaration() : nullptr;
  std::string encoding = declaration && declaration->Encoding() ? declaration->Encoding() : "";
  for (char& c : encoding) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (encoding == "utf-8") return 65001;
  if (encoding == "gbk" || encoding == "gb18030" || encoding == "gb2312") return 936;
  return 1252;
}

bool ToUtf8(uint32_t codePage, const char* bytes, std::string* text) {
  if (codePage == 65001) {
    *text = bytes;
    // The bytes are UTF-8 already, so the conversion serves only as a validity test and its result
    // is dropped. On false, text has been set all the same and must not be used.
    std::u16string check;
    return OxUtf8ToUtf16(*text, &check);
  }
  std::u16string wide;
  if (!OxToolDecode(codePage, reinterpret_cast<const uint8_t*>(bytes), uint32_t(strlen(bytes)), &wide))
    return false;
  *text = OxUtf16ToUtf8(wide);
  return true;
}

// SetupInfo and CustomInfo, the later definition of a name winning.
bool ReadPlainValues(const TiXmlElement* config, uint32_t codePage,
                     std::map<std::string, std::string>* values) {
  // Sections of both kinds, repeated ones included, pour into one map in document order, so a
  // CustomInfo entry placed later replaces a SetupInfo entry of the same name.
  for (const TiXmlElement* section = config->FirstChildElement(); section;
       section = section->NextSiblingElement()) {
    if (strcmp(section->Value(), "SetupInfo") != 0 && strcmp(section->Value(), "CustomInfo") != 0) continue;
    for (const TiXmlElement* entry = section->FirstChildElement(); entry;
         entry = entry->NextSiblingElement()) {
      std::string text;
      // An element without text is stored as an empty string, so it also overrides an earlier
      // value; OxpackReadProduct then treats that name as absent.
      if (!ToUtf8(codePage, entry->GetText() ? entry->GetText() : "", &text)) return false;
      (*values)[entry->Value()] = text;
    }
  }
  return true;
}

// $(name) resolved from the script's own values; a built-in ($(pf32), ...)
// is known only on the machine the installer runs on.
bool Resolve(const std::map<std::string, std::string>& values, std::string text, std::string* resolved,
             std::string* unknown) {
  // Each round replaces the references present at its start. With A = "$(B) 2" and B = "Quill",
  // "$(A)" becomes "$(B) 2", then "Quill 2", and the third round finds nothing left and stores it.
  // That last look costs a round too, so at most 15 of the 16 can substitute.
  for (int round = 0; round < kMaxRounds; ++round) {
    size_t at = text.find("$(");
    if (at == std::string::npos) {
      *resolved = text;
      return true;
    }
    std::string next;
    size_t scan = 0;
    for (; at != std::string::npos; at = text.find("$(", scan)) {
      size_t close = text.find(')', at + 2);
      if (close == std::string::npos) {
        *unknown = text.substr(at);
        return false;
      }
      // In "v$(Version)" at is 1 and close is 10, so the name is the 7 characters from index 3.
      const std::string name = text.substr(at + 2, close - at - 2);
      auto found = values.find(name);
      if (found == values.end()) {
        *unknown = "$(" + name + ")";
        return false;
      }
      // The inserted value goes into next while the scan moves on in text, so references inside it
      // wait for the following round. That keeps a self-referring value from looping within one
      // round.
      next += text.substr(scan, at - scan) + found->second;
      scan = close + 1;
    }
    text = next + text.substr(scan);
  }
  *unknown = text;
  // Reached when references remain after the last round, as with A = "$(A)"; the unsettled text is
  // reported as the unknown part.
  return false;
}

// The script's bytes as the second format streams them, kept only when they
// have the stored SHA-256.
class ScriptSink : public OxPackage2Sink {
 public:
  // Keeps the caller's pointer and fills that string directly, so the string must outlive the
  // sink.
  explicit ScriptSink(std::string* bytes) : bytes_(bytes) {}
  bool Begin(size_t, const OxPackage2Entry&) override {
    bytes_->clear();
    return true;
  }
  bool Write(const void* bytes, size_t length) override {
    bytes_->append(static_cast<const char*>(bytes), length);
    return true;
  }
  bool End(size_t, const OxPackage2Entry&, bool verified) override {
    verified_ = verified;
    // Bytes arrive before the hash can be judged, so a mismatch has to empty what Write already
    // collected.
    if (!verified) bytes_->clear();
    return verified;
  }
  // Stays false when End was never reached, which is why the caller asks for it besides the
  // status.
  bool Verified() const { return verified_; }

 private:
  std::string* bytes_;
  bool verified_ = false;
};

bool ReadScriptOfPackage2(const std::string& installer, const uint8_t* container, uint32_t length,
                          std::string* script) {
  std::unique_ptr<OxSha256> hasher = OxToolNewSha256();
  OxPackage2Reader reader;
  if (!OxpackOpenPackage2(installer, container, length, *hasher, &reader)) return false;
  const std::vector<OxPackage2Entry>& entries = reader.Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    // The first file with the script's path is used and later ones are not looked at; a directory
    // of that name is skipped.
    if (entries[i].directory || !SameNameIgnoringCase(entries[i].path, kScriptPath)) continue;
    ScriptSink sink(script);
    OxPackage2Problem problem;
    if (reader.StreamEntry(i, sink, *hasher, &problem) != OxPackage2Status::kOk || !sink.Verified()) {
      OxpackError(installer +
                  ": the setup script in the package is damaged: " + OxDescribePackage2Problem(problem));
      return false;
    }
    return true;
  }
  OxpackError(installer + ": the package holds no PackageFiles\\SetupScript.xml");
  return false;
}

}  // namespace

bool OxpackReadInstallerScript(const std::string& installer, std::string* script) {
  std::string bytes;
  if (!OxpackReadFile(installer, &bytes)) return false;
  uint64_t offset = 0;
  uint32_t length = 0;
  if (!OxpackFindContainer(installer, bytes, &offset, &length)) return false;
  // This points into the local bytes, which vanish on return, so both formats copy the script into
  // the caller's string.
  const uint8_t* container = reinterpret_cast<const uint8_t*>(bytes.data()) + offset;
  if (OxIsPackage2(container, length)) return ReadScriptOfPackage2(installer, container, length, script);
  // The script's path is ASCII: any code page reads it.
  std::vector<CFileInfo> entries;
  if (!OxpackListContainer(installer, container, length, 1252, &entries)) return false;
  for (const CFileInfo& entry : entries) {
    if ((entry.flags & OX_PACKAGE_DIRECTORY_FLAG) || !SameNameIgnoringCase(entry.path, kScriptPath)) continue;
    // The sum is taken in 64 bits: offset 4294967295 plus size 2 gives 4294967297 and is refused,
    // where a 32-bit sum would wrap to 1 and pass.
    if (uint64_t(entry.offset) + entry.size > length) {
      OxpackError(installer + ": the setup script lies outside the package");
      return false;
    }
    script->assign(reinterpret_cast<const char*>(container) + entry.offset, entry.size);
    return true;
  }
  OxpackError(installer + ": the package holds no PackageFiles\\SetupScript.xml");
  return false;
}

bool OxpackReadProduct(const std::string& installer, const std::string& script, OxpackProduct* product) {
  std::string text = script;
  // A byte order mark would otherwise sit in front of the declaration. compare clamps its range,
  // so a script shorter than three bytes, even an empty one, is no error here.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text = text.substr(3);
  TiXmlDocument document;
  document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
  // A parse error and a missing Config both end as null, hence the single message.
  const TiXmlElement* config = document.Error() ? nullptr : document.FirstChildElement("Config");
  if (!config) {
    OxpackError(installer + ": the setup script is not a well-formed script with a Config element");
    return false;
  }
  std::map<std::string, std::string> values;
  if (!ReadPlainValues(config, ScriptCodePage(document), &values)) {
    OxpackError(installer + ": the setup script holds text its declared encoding cannot read");
    return false;
  }
  const struct {
    const char* name;
    std::string* field;
    bool required;
  } fields[] = {
      {"ProductCode", &product->productCode, true},
      {"ProductName", &product->productName, true},
      {"Publisher", &product->publisher, true},
      {"Version", &product->version, true},
      {"URL", &product->url, false},
  };
  for (const auto& field : fields) {
    auto found = values.find(field.name);
    if (found == values.end() || found->second.empty()) {
      // A missing URL leaves its field untouched, but one that is present must resolve like the
      // required fields, or the whole read fails.
      if (!field.required) continue;
      OxpackError(installer + ": the setup script's SetupInfo has no " + field.name);
      return false;
    }
    std::string unknown;
    // Each field is stored as soon as it resolves, so after a false return product may be partly
    // filled.
    if (!Resolve(values, found->second, field.field, &unknown)) {
      OxpackError(installer + ": SetupInfo's " + field.name + " uses " + unknown +
                  ", which is known only when the installer runs; write it out in the script");
      return false;
    }
  }
  return true;
}

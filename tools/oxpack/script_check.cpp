#include "tools/oxpack/script_check.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "actions/guards/ox_protected_keys.h"
#include "actions/guards/ox_protected_paths.h"
#include "actions/rules/ox_version_text.h"
#include "script/ox_script_schema.h"
#include "script/ox_script_shape.h"
#include "tinyxml.h"

int OxCheckResult::Errors() const {
  int count = 0;
  for (const OxCheckMessage& message : messages) count += message.error ? 1 : 0;
  return count;
}

int OxCheckResult::Warnings() const { return int(messages.size()) - Errors(); }

namespace {

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// Optimal string alignment distance: insertions, deletions, substitutions
// and swaps of neighbours.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
  std::string closest = OxClosestName(word, candidates);
  return closest.empty() ? std::string() : " (did you mean " + Quoted(closest) + "?)";
}

std::vector<std::string> Names(const char* const* names, size_t count) {
  return std::vector<std::string>(names, names + count);
}

std::string OneOf(const char* const* values) {
  std::string text;
  for (const char* const* value = values; *value; ++value) {
    if (!text.empty()) text += value[1] ? ", " : " or ";
    text += Quoted(*value);
  }
  return text;
}

// The values the built-in variables take on a typical 64-bit system, for
// judging paths at build time. srcroot is the work folder the engine makes.
struct ModelValue {
  const char* name;
  const char* value;
};
const ModelValue kModel[] = {
    {"pf32", "C:\\Program Files (x86)"},
    {"pf", "C:\\Program Files (x86)"},
    {"pf64", "C:\\Program Files"},
    {"sys32", "C:\\Windows\\SysWow64"},
    {"sys", "C:\\Windows\\SysWow64"},
    {"sys64", "C:\\Windows\\System32"},
    {"win", "C:\\Windows"},
    {"userappdata", "C:\\Users\\user\\AppData\\Roaming"},
    {"commonappdata", "C:\\ProgramData"},
    {"usercommon", "C:\\Users\\Public\\"},
    {"userprograms", "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
    {"commonprograms", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
    {"srcroot", "C:\\Users\\user\\AppData\\Local\\Temp\\OxKeyPackage_0\\"},
    {"userdesktop", "C:\\Users\\user\\Desktop"},
    {"commondesktop", "C:\\Users\\Public\\Desktop"},
    {"srcexe", "C:\\Users\\user\\Downloads\\setup.exe"},
    {"language", "1"},
};

const char* ModelValueOf(const std::string& name) {
  for (const ModelValue& model : kModel)
    if (name == model.name) return model.value;
  return nullptr;
}

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The script's own declaration: its encoding, or empty.
std::string DeclaredEncoding(const std::string& text, bool* hasDeclaration) {
  *hasDeclaration = text.compare(0, 5, "<?xml") == 0;
  if (!*hasDeclaration) return std::string();
  size_t end = text.find("?>");
  std::string declaration = text.substr(0, end);
  size_t at = declaration.find("encoding");
  if (at == std::string::npos) return std::string();
  at = declaration.find_first_of("\"'", at);
  if (at == std::string::npos) return std::string();
  size_t close = declaration.find(declaration[at], at + 1);
  return declaration.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
}

// Offset of the first byte that is not valid UTF-8, or npos: the engine's
// own test.
size_t FirstInvalidUtf8(const std::string& text) {
  uint32_t offset = 0;
  if (OxIsValidUtf8(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), &offset))
    return std::string::npos;
  return offset;
}

// Offset of the first byte that is not GBK (or GB18030's four-byte form), or npos.
size_t FirstInvalidGbk(const std::string& text) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = bytes[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c == 0x80 || c == 0xFF || i + 1 >= text.size()) return i;
    unsigned char second = bytes[i + 1];
    if (second >= 0x40 && second <= 0xFE && second != 0x7F) {
      i += 2;
      continue;
    }
    if (second >= 0x30 && second <= 0x39 && i + 3 < text.size() && bytes[i + 2] >= 0x81 &&
        bytes[i + 2] <= 0xFE && bytes[i + 3] >= 0x30 && bytes[i + 3] <= 0x39) {
      i += 4;
      continue;
    }
    return i;
  }
  return std::string::npos;
}

struct Definition {
  std::string value;
  const TiXmlElement* element = nullptr;
  std::vector<std::string> missingLanguages;  // localized texts only
};

class Checker {
 public:
  Checker(const std::string& bytes, const OxPackageListing* listing, const std::string& scriptEntry)
      : bytes_(bytes), listing_(listing), scriptEntry_(scriptEntry) {}

  OxCheckResult Run() {
    if (!CheckEncoding()) return result_;
    TiXmlDocument document;
    document.SetTabSize(1);
    document.Parse(text_.c_str());
    if (document.Error()) {
      int line = document.ErrorRow() > 0 ? document.ErrorRow() : 1;
      int column = document.ErrorCol() > 0 ? document.ErrorCol() : 1;
      Error(line, column, std::string("the XML is not well-formed: ") + document.ErrorDesc());
      return result_;
    }
    const TiXmlNode* first = document.FirstChild();
    if (!first || !first->ToDeclaration()) {
      Error(first ? first->Row() : 1, first ? first->Column() : 1,
            "the script must begin with its XML declaration, such as "
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    }
    const TiXmlElement* config = nullptr;
    for (const TiXmlNode* node = document.FirstChild(); node; node = node->NextSibling()) {
      if (node->ToElement() && std::string(node->Value()) == "Config") config = node->ToElement();
    }
    if (!config) {
      const TiXmlElement* root = document.RootElement();
      Error(root ? root->Row() : 1, root ? root->Column() : 1,
            root ? "the root element is " + Quoted(root->Value()) + "; the engine reads \"Config\""
                 : std::string("the script has no \"Config\" element"));
      return result_;
    }
    ReadSections(config);
    CheckReferences();
    CheckCycles();
    CheckSetupInfo(config);
    CheckBanner();
    CheckLists(config);
    CheckTemplates(config);
    CheckDialogTexts(config);
    CheckUnusedFiles();
    std::stable_sort(result_.messages.begin(), result_.messages.end(),
                     [](const OxCheckMessage& a, const OxCheckMessage& b) {
                       if (a.file != b.file) return a.file < b.file;
                       return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    return result_;
  }

 private:
  void Add(bool error, int line, int column, const std::string& text) {
    OxCheckMessage message;
    message.error = error;
    message.line = line;
    message.column = column;
    message.text = text;
    result_.messages.push_back(message);
  }
  void Error(int line, int column, const std::string& text) { Add(true, line, column, text); }
  void Warning(int line, int column, const std::string& text) { Add(false, line, column, text); }
  void Error(const TiXmlBase* at, const std::string& text) { Add(true, at->Row(), at->Column(), text); }
  void Warning(const TiXmlBase* at, const std::string& text) { Add(false, at->Row(), at->Column(), text); }

  // Line and column of a byte of the text, counted as the parser counts
  // them: characters in UTF-8, bytes otherwise.
  void PositionOf(size_t offset, int* line, int* column) const {
    *line = 1;
    *column = 1;
    for (size_t i = 0; i < offset && i < text_.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text_[i]);
      if (c == '\n') {
        ++*line;
        *column = 1;
      } else if (c == '\r') {
        if (i + 1 < text_.size() && text_[i + 1] == '\n') continue;
        ++*line;
        *column = 1;
      } else if (!utf8_ || (c & 0xC0) != 0x80) {
        ++*column;
      }
    }
  }

  bool CheckEncoding() {
    text_ = bytes_;
    bool bom = false;
    if (text_.compare(0, 2, "\xFE\xFF") == 0 || text_.compare(0, 2, "\xFF\xFE") == 0) {
      Error(1, 1, "the script is in UTF-16; the engine reads UTF-8, GBK, GB2312 or GB18030");
      return false;
    }
    if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      text_ = text_.substr(3);
      bom = true;
    }
    size_t nul = text_.find('\0');
    if (nul != std::string::npos) {
      int line, column;
      PositionOf(nul, &line, &column);
      Error(line, column, "a NUL byte: the engine reads the script only up to here");
      text_.resize(nul);
    }
    bool hasDeclaration = false;
    std::string encoding = DeclaredEncoding(text_, &hasDeclaration);
    const std::string lower = Lower(encoding);
    const bool gbk = lower == "gbk" || lower == "gb2312" || lower == "gb18030";
    utf8_ = lower == "utf-8";
    // What the engine refuses before its parser sees the text, at the
    // element it names.
    std::string problem;
    if (!OxCheckScriptShape(text_.data(), uint32_t(text_.size()), &problem)) {
      int line = 1, column = 1;
      const size_t at = problem.find("at byte ");
      if (at != std::string::npos)
        PositionOf(size_t(strtoul(problem.c_str() + at + 8, nullptr, 10)), &line, &column);
      Error(line, column, "the engine refuses the script before reading it: " + problem);
      return false;
    }
    if (bom && !utf8_ && hasDeclaration) {
      Error(1, 1,
            "the file begins with a UTF-8 byte-order mark, but its declaration says encoding=" +
                Quoted(encoding));
    }
    if (hasDeclaration && !utf8_ && !gbk) {
      Warning(1, 1,
              encoding.empty() ? std::string("the declaration names no encoding: the engine then reads the "
                                             "script in the ANSI code page of each user's system")
                               : "the encoding " + Quoted(encoding) +
                                     " is not one the engine knows (utf-8, gbk, gb2312, GB18030): it "
                                     "reads the script in the ANSI code page of each user's system");
    }
    size_t bad = utf8_ ? FirstInvalidUtf8(text_) : gbk ? FirstInvalidGbk(text_) : std::string::npos;
    if (bad != std::string::npos) {
      int line, column;
      PositionOf(bad, &line, &column);
      Error(line, column,
            "these bytes are not " + std::string(utf8_ ? "UTF-8" : "GBK") +
                ", the encoding the declaration names (" + Quoted(encoding) + ")");
    }
    return true;
  }

  static std::string TextOf(const TiXmlElement* element) {
    const char* text = element->GetText();
    return text ? text : "";
  }

  // Every definition, the last of a name winning as in the engine.
  void ReadSections(const TiXmlElement* config) {
    const std::vector<std::string> sections = {"SetupInfo", "CustomInfo", "CustomString", "ActionDescString",
                                               "Action"};
    int count = 0;
    for (const TiXmlElement* section = config->FirstChildElement(); section;
         section = section->NextSiblingElement()) {
      ++count;
      const std::string tag = section->Value();
      if (count == 129)
        Error(section, "\"Config\" has more than 128 elements: the engine then finds no list at all");
      if (std::find(sections.begin(), sections.end(), tag) == sections.end()) {
        Warning(section, "unknown section " + Quoted(tag) + " is not read" + DidYouMean(tag, sections));
        continue;
      }
      if (tag == "SetupInfo" || tag == "CustomInfo") {
        for (const TiXmlElement* entry = section->FirstChildElement(); entry;
             entry = entry->NextSiblingElement()) {
          Definition& definition = definitions_[entry->Value()];
          definition = Definition();
          definition.value = TextOf(entry);
          definition.element = entry;
        }
      } else if (tag == "CustomString" || tag == "ActionDescString") {
        for (const TiXmlElement* entry = section->FirstChildElement(); entry;
             entry = entry->NextSiblingElement()) {
          Definition definition;
          definition.element = entry;
          bool any = false;
          for (const char* language : OX_LANGUAGE_NAMES) {
            const TiXmlElement* child = entry->FirstChildElement(language);
            if (child) {
              languages_.insert(language);
              if (!any || std::string(language) == "en_us") definition.value = TextOf(child);
              any = true;
            } else {
              definition.missingLanguages.push_back(language);
            }
          }
          if (any) definitions_[entry->Value()] = definition;
        }
      }
    }
  }

  bool IsDefined(const std::string& name) const {
    return definitions_.count(name) != 0 || ModelValueOf(name) != nullptr;
  }

  // Every reference of the text, comments and declaration included, as the
  // engine expands them.
  void CheckReferences() {
    const char* base = text_.c_str();
    OxReference reference;
    std::set<std::string> reported;
    for (const char* scan = base; OxFindReference(scan, &reference);) {
      int line, column;
      PositionOf(size_t(reference.begin - base), &line, &column);
      const std::string seen(reference.name, reference.nameLength);
      if (!reference.end || seen.find_first_of("<>\"\n") != std::string::npos) {
        Error(line, column, "\"$(\" without its \")\": the engine stops at it");
        break;
      }
      std::string name(reference.name, reference.nameLength);
      scan = reference.end;
      if (name.size() > OX_MAX_REFERENCE_NAME_BYTES) {
        Error(line, column,
              "the variable name is longer than " + std::to_string(OX_MAX_REFERENCE_NAME_BYTES) + " bytes");
        continue;
      }
      auto definition = definitions_.find(name);
      if (definition == definitions_.end() && !ModelValueOf(name)) {
        std::vector<std::string> known = Names(OX_BUILTIN_VARIABLE_NAMES, OX_BUILTIN_VARIABLE_COUNT);
        for (const auto& entry : definitions_) known.push_back(entry.first);
        Error(line, column, "undefined variable " + Quoted(name) + DidYouMean(name, known));
        continue;
      }
      if (definition != definitions_.end() && !definition->second.missingLanguages.empty() &&
          reported.insert(name).second) {
        Error(line, column,
              Quoted(name) + " has no " + Quoted(definition->second.missingLanguages[0]) +
                  " text: on a system in that language $(" + name + ") is undefined and the setup stops");
      }
    }
  }

  static std::vector<std::string> ReferencedNames(const std::string& value) {
    std::vector<std::string> names;
    OxReference reference;
    for (const char* scan = value.c_str(); OxFindReference(scan, &reference) && reference.end;
         scan = reference.end)
      names.emplace_back(reference.name, reference.nameLength);
    return names;
  }

  void CheckCycles() {
    std::set<std::string> done;
    for (const auto& entry : definitions_) {
      std::vector<std::string> path;
      std::function<bool(const std::string&)> visit = [&](const std::string& name) -> bool {
        auto found = std::find(path.begin(), path.end(), name);
        if (found != path.end()) {
          path.erase(path.begin(), found);
          path.push_back(name);
          return true;
        }
        if (done.count(name)) return false;
        auto definition = definitions_.find(name);
        if (definition == definitions_.end()) return false;
        path.push_back(name);
        for (const std::string& next : ReferencedNames(definition->second.value))
          if (visit(next)) return true;
        path.pop_back();
        done.insert(name);
        return false;
      };
      if (!visit(entry.first)) continue;
      std::string chain;
      for (const std::string& name : path) chain += (chain.empty() ? "" : " -> ") + name;
      for (const std::string& name : path) done.insert(name);
      Error(definitions_[path[0]].element, "the definition of " + Quoted(path[0]) + " refers to itself (" +
                                               chain + "): the expansion never ends");
    }
  }

  // The value as the engine would see it on the model system; false when
  // a reference cannot be resolved (reported elsewhere).
  bool Expand(const std::string& value, std::string* out, int depth = 0) const {
    if (depth > 64) return false;
    out->clear();
    OxReference reference;
    const char* scan = value.c_str();
    while (OxFindReference(scan, &reference)) {
      if (!reference.end) return false;
      out->append(scan, reference.begin);
      std::string name(reference.name, reference.nameLength);
      auto definition = definitions_.find(name);
      std::string inner;
      if (definition != definitions_.end()) {
        if (!Expand(definition->second.value, &inner, depth + 1)) return false;
      } else if (const char* model = ModelValueOf(name)) {
        inner = model;
      } else {
        return false;
      }
      out->append(inner);
      scan = reference.end;
    }
    out->append(scan);
    return true;
  }

  bool Lookup(const std::string& name, std::string* value) const {
    auto definition = definitions_.find(name);
    if (definition == definitions_.end()) return false;
    return Expand(definition->second.value, value);
  }

  void CheckSetupInfo(const TiXmlElement* config) {
    const TiXmlElement* setup = config->FirstChildElement("SetupInfo");
    const TiXmlBase* at = setup ? static_cast<const TiXmlBase*>(setup) : config;
    if (!setup)
      Error(config, "the script has no \"SetupInfo\": the engine reads the product's fields from it");
    for (const char* field : OX_SETUP_FIELD_NAMES) {
      std::string value;
      if (definitions_.count(field) && !Lookup(field, &value))
        continue;  // an unresolved reference, reported as such
      if (!Lookup(field, &value)) {
        Error(at, "\"SetupInfo\" has no " + Quoted(field) + ", which the engine reads before anything runs");
        continue;
      }
      const TiXmlElement* element = definitions_[field].element;
      if (std::string(field) == "ProductCode" && !IsBracedGuid(value)) {
        Error(element, "ProductCode " + Quoted(value) +
                           " is not a GUID in braces, such as {6E1F3A52-9C4B-4D7E-8A21-5B0C3D9F7A14}");
      } else if (std::string(field) == "Version") {
        uint64_t version = 0;
        if (!OxParseVersionText(Widen(value).c_str(), &version))
          Error(element, "Version " + Quoted(value) + " is not four numbers, such as 2.1.0.0");
      } else if ((std::string(field) == "ProductName" || std::string(field) == "InstallDir") &&
                 value.empty()) {
        Error(element, Quoted(field) + " is empty");
      }
    }
  }

  // The wizard's picture: a package file, by $(srcroot) or relative to it.
  // Without it the wizard shows none, so a wrong name is a warning.
  void CheckBanner() {
    std::string value;
    if (!definitions_.count("Banner") || !Lookup("Banner", &value) || value.empty()) return;
    const bool absolute = (value.size() > 1 && value[1] == ':') || value.compare(0, 2, "\\\\") == 0;
    std::string inPackage = absolute ? value : std::string(ModelValueOf("srcroot")) + value;
    NoteUse(inPackage, definitions_["Banner"].element, false);
  }

  static bool IsBracedGuid(const std::string& text) {
    const char pattern[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (text.size() != strlen(pattern)) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      if (pattern[i] == 'X' ? !isxdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i])
        return false;
    }
    return true;
  }

  void CheckLists(const TiXmlElement* config) {
    const std::vector<std::string> runNames = Names(OX_RUN_LIST_NAMES, OX_RUN_LIST_COUNT);
    std::set<std::string> present;
    for (const TiXmlElement* list = config->FirstChildElement("Action"); list;
         list = list->NextSiblingElement("Action")) {
      const char* name = list->Attribute("name");
      if (name && std::find(runNames.begin(), runNames.end(), name) != runNames.end()) present.insert(name);
    }
    std::set<std::string> seen;
    for (const TiXmlElement* list = config->FirstChildElement("Action"); list;
         list = list->NextSiblingElement("Action")) {
      const char* nameText = list->Attribute("name");
      const std::string name = nameText ? nameText : "";
      const bool runs = std::find(runNames.begin(), runNames.end(), name) != runNames.end();
      if (!nameText) {
        Warning(list, "an action list without a \"name\" is never run");
      } else if (!runs) {
        std::string closest = OxClosestName(name, runNames);
        std::string text = "the action list " + Quoted(name) + " is never run" +
                           (closest.empty() ? "; the engine runs \"Insall\", \"Uninstall\", "
                                              "\"Install Finish\" and \"Uninstall Finish\""
                                            : " (did you mean " + Quoted(closest) + "?)");
        Add(!closest.empty() && !present.count(closest), list->Row(), list->Column(), text);
      } else if (!seen.insert(name).second) {
        Warning(list, "the action list " + Quoted(name) + " is never run: an earlier list has that name");
        continue;
      }
      const bool described = name == OX_INSTALL_LIST_NAME || name == OX_UNINSTALL_LIST_NAME;
      for (const TiXmlElement* step = list->FirstChildElement(); step; step = step->NextSiblingElement())
        CheckStep(step, described && runs);
    }
    if (!present.count(OX_INSTALL_LIST_NAME))
      Error(config, "no action list is named \"Insall\", the list the engine runs to install");
  }

  void CheckStep(const TiXmlElement* step, bool described) {
    const std::string tag = step->Value();
    const OxActionSchema* schema = OxFindActionSchema(tag.c_str());
    if (!schema) {
      Error(step, "unknown action element " + Quoted(tag) +
                      DidYouMean(tag, Names(OX_BUILTIN_ACTION_NAMES, OX_BUILTIN_ACTION_COUNT)));
      return;
    }
    if (described && !describedKinds_.count(tag)) describedKinds_[tag] = step;
    std::vector<std::string> known;
    for (const OxAttributeRule* rule = schema->attributes; rule->name; ++rule) known.push_back(rule->name);
    std::map<std::string, std::string> values;  // expanded, when they expand
    for (const TiXmlAttribute* attribute = step->FirstAttribute(); attribute; attribute = attribute->Next()) {
      const std::string name = attribute->Name();
      const OxAttributeRule* rule = OxFindAttributeRule(*schema, name.c_str());
      std::string value;
      const bool expanded = Expand(attribute->Value(), &value);
      if (expanded) {
        values[name] = value;
        // A destination below the work folder adds a file that later steps
        // may read as if the package held it.
        if (name == "Dest") NoteCreated(value);
        NoteUse(value, attribute);
      }
      if (!rule) {
        Warning(attribute, "unknown attribute " + Quoted(name) + " of " + Quoted(tag) + " is not read" +
                               DidYouMean(name, known));
        continue;
      }
      if (!expanded) continue;
      if (value.empty()) {
        if (rule->need == OxAttributeNeed::kRequiredNonEmpty)
          Error(attribute, "the attribute " + Quoted(name) + " of " + Quoted(tag) + " is empty" +
                               (std::string(attribute->Value()).empty() ? "" : " once expanded"));
        continue;
      }
      if (!OxAttributeValueIsValid(rule->kind, value.c_str()))
        Error(attribute, KindMessage(tag, name, value, *rule));
    }
    for (const OxAttributeRule* rule = schema->attributes; rule->name; ++rule) {
      if (rule->need != OxAttributeNeed::kOptional && !step->Attribute(rule->name))
        Error(step, Quoted(tag) + " needs the attribute " + Quoted(rule->name));
    }
    CheckStepSpecifics(step, tag, values);
  }

  std::string KindMessage(const std::string& tag, const std::string& name, const std::string& value,
                          const OxAttributeRule& rule) const {
    std::string head = "the attribute " + Quoted(name) + " of " + Quoted(tag) + " is " + Quoted(value);
    switch (rule.kind) {
      case OxAttributeKind::kBool:
        return head +
               "; the engine reads \"true\" or \"false\" (in any letter case) and takes any "
               "other text as false";
      case OxAttributeKind::kNumber:
        return head + ", not a number";
      case OxAttributeKind::kCertType:
      case OxAttributeKind::kKeySpec:
        return head + "; it must hold " + OneOf(OxAttributeValues(rule.kind));
      default: {
        const char* const* values = OxAttributeValues(rule.kind);
        std::vector<std::string> candidates;
        for (const char* const* one = values; *one; ++one) candidates.push_back(*one);
        std::string closest = OxClosestName(value, candidates);
        return head + "; the engine acts only on " + OneOf(values) +
               (closest.empty() ? "" : " (did you mean " + Quoted(closest) + "?)");
      }
    }
  }

  void CheckStepSpecifics(const TiXmlElement* step, const std::string& tag,
                          const std::map<std::string, std::string>& values) {
    auto valueOf = [&](const char* name, std::string* value) {
      auto found = values.find(name);
      if (found == values.end()) return false;
      *value = found->second;
      return true;
    };
    std::string value, type;
    if (tag == "KillProcess") {
      if (!step->Attribute("Name") && !step->Attribute("Pid"))
        Error(step, "\"KillProcess\" needs the attribute \"Name\" or \"Pid\"");
      else if (step->Attribute("Name") && valueOf("Name", &value) && value.empty())
        Error(step, "the attribute \"Name\" of \"KillProcess\" is empty");
    } else if (tag == "AddRegister") {
      if (!step->Attribute("ValueType"))
        Error(step, "\"AddRegister\" needs the attribute \"ValueType\" (REG_SZ, REG_DWORD or REG_BINARY)");
      valueOf("ValueType", &type);
      if (valueOf("ValueData", &value)) {
        const TiXmlBase* at = AttributeNode(step, "ValueData");
        if (value.empty() && type != "REG_BINARY" && step->Attribute("ValueType"))
          Error(at, "the attribute \"ValueData\" of \"AddRegister\" is empty; only REG_BINARY data may be");
        if (type == "REG_BINARY" && !IsHexText(value))
          Error(at, "REG_BINARY data " + Quoted(value) + " is not pairs of hexadecimal digits");
        if (type == "REG_DWORD" && !value.empty() && !IsDecimal(value))
          Error(at, "REG_DWORD data " + Quoted(value) + " is not a decimal number");
      }
    } else if (tag == "SetAppTaskScheduler") {
      if (valueOf("Type", &type) && type == "Create") {
        for (const char* needed : {"AppPath", "Interval"})
          if (!valueOf(needed, &value) || value.empty())
            Error(step, "\"SetAppTaskScheduler\" with Type=\"Create\" needs the attribute " + Quoted(needed));
      }
    } else if (tag == "DelDir") {
      if (valueOf("Src", &value) && IsProtectedFolder(value))
        Error(AttributeNode(step, "Src"),
              "\"DelDir\" of " + Quoted(value) +
                  " names a drive, a share or a folder of the system, which the engine refuses to remove");
    } else if (tag == "DelRegister") {
      std::string root, subKey, valueName;
      valueOf("ValueName", &valueName);
      if (valueOf("Root", &root) && valueOf("SubKey", &subKey) && valueName.empty() &&
          RootOf(root) != OxRegRoot::Other && OxRegKeyIsProtected(RootOf(root), Widen(subKey)))
        Error(AttributeNode(step, "SubKey"),
              "\"DelRegister\" of the whole key " + Quoted(root + "\\" + subKey) +
                  ", a key of the system, a first-level key or one with an empty part, which the "
                  "engine refuses to delete");
    }
  }

  static const TiXmlBase* AttributeNode(const TiXmlElement* step, const char* name) {
    for (const TiXmlAttribute* attribute = step->FirstAttribute(); attribute; attribute = attribute->Next())
      if (strcmp(attribute->Name(), name) == 0) return attribute;
    return step;
  }

  static bool IsHexText(const std::string& text) {
    if (text.size() % 2 != 0) return false;
    for (char c : text)
      if (!isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
  }

  static bool IsDecimal(const std::string& text) {
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
      if (text[i] < '0' || text[i] > '9') return false;
    return true;
  }

  // The engine's own decision, on the typical layout of a system.
  static bool IsProtectedFolder(const std::string& path) {
    return OxFolderIsProtected(OxNormalFolderPath(Widen(path)), OxTypicalProtectedFolders());
  }

  static OxRegRoot RootOf(const std::string& name) {
    if (name == "HKEY_CLASSES_ROOT") return OxRegRoot::ClassesRoot;
    if (name == "HKEY_CURRENT_USER") return OxRegRoot::CurrentUser;
    if (name == "HKEY_LOCAL_MACHINE") return OxRegRoot::LocalMachine;
    if (name == "HKEY_USERS") return OxRegRoot::Users;
    if (name == "HKEY_CURRENT_CONFIG") return OxRegRoot::CurrentConfig;
    return OxRegRoot::Other;
  }

  // A value under $(srcroot) names a package file or folder; it must be
  // there, and it counts as used.
  void NoteUse(const std::string& value, const TiXmlBase* at, bool missingIsError = true) {
    const std::string root = Lower(ModelValueOf("srcroot"));
    std::string lower = Lower(value);
    std::replace(lower.begin(), lower.end(), '/', '\\');
    if (!listing_) return;
    if (lower.compare(0, root.size(), root) != 0) {
      NoteEmbeddedUse(value);
      return;
    }
    std::string relative = lower.substr(root.size());
    std::string written = value.substr(root.size());
    bool tree = false;
    if (!relative.empty() && relative.back() == '*') {
      relative.pop_back();
      tree = true;
    }
    std::vector<std::string> parts;
    for (size_t start = 0; start <= relative.size();) {
      size_t cut = relative.find('\\', start);
      std::string part = relative.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      if (cut == std::string::npos) break;
      start = cut + 1;
    }
    std::string path;
    for (const std::string& part : parts) path += (path.empty() ? "" : "\\") + part;
    tree = tree || (!relative.empty() && relative.back() == '\\');
    // A folder's content counts as used only through a tree copy.
    if (path.empty()) {
      if (tree) usedFolders_.insert("");
      return;
    }
    bool isFile = false, isFolder = false;
    for (const std::string& file : listing_->files) isFile = isFile || Lower(file) == path;
    for (const std::string& folder : listing_->folders) isFolder = isFolder || Lower(folder) == path;
    if (isFolder) {
      if (tree) usedFolders_.insert(path);
    } else if (isFile && !tree)
      usedFiles_.insert(path);
    else if (at && !Created(path))
      Add(missingIsError, at->Row(), at->Column(),
          Quoted("$(srcroot)" + written) + " is not in the package: it holds no " +
              (tree ? "folder " : "file or folder ") + "of that name");
  }

  // A copy's destination below $(srcroot): the path (a file, or a folder for
  // a tree copy) exists for the steps after it.
  void NoteCreated(const std::string& value) {
    const std::string root = Lower(ModelValueOf("srcroot"));
    std::string lower = Lower(value);
    std::replace(lower.begin(), lower.end(), '/', '\\');
    if (lower.compare(0, root.size(), root) != 0) return;
    std::string path = lower.substr(root.size());
    while (!path.empty() && (path.back() == '*' || path.back() == '\\')) path.pop_back();
    while (!path.empty() && path[0] == '\\') path.erase(0, 1);
    if (!path.empty()) createdPaths_.insert(path);
  }

  bool Created(const std::string& path) const {
    for (const std::string& made : createdPaths_)
      if (path == made || path.compare(0, made.size() + 1, made + "\\") == 0) return true;
    return false;
  }

  // A package path inside a longer value ("/i "$(srcroot)PackageFiles\x.msi"
  // /qn"): the file counts as used when some cut of the rest names it.
  void NoteEmbeddedUse(const std::string& value) {
    const std::string root = Lower(ModelValueOf("srcroot"));
    std::string lower = Lower(value);
    std::replace(lower.begin(), lower.end(), '/', '\\');
    for (size_t at = lower.find(root); at != std::string::npos; at = lower.find(root, at + 1)) {
      std::string rest = lower.substr(at + root.size());
      for (size_t cut = 0; cut <= rest.size(); ++cut) {
        if (cut < rest.size() && rest[cut] != ' ' && rest[cut] != '"') continue;
        std::string path = rest.substr(0, cut);
        while (!path.empty() && path[0] == '\\') path.erase(0, 1);
        for (const std::string& file : listing_->files)
          if (Lower(file) == path) usedFiles_.insert(path);
      }
    }
  }

  static std::string Slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  }

  void CheckTemplates(const TiXmlElement* config) {
    const TiXmlElement* templates = config->FirstChildElement("ActionDescString");
    if (!templates) {
      if (!describedKinds_.empty())
        Error(config,
              "the script has no \"ActionDescString\": the install and uninstall lists stop "
              "before their first step");
      return;
    }
    for (const auto& [kind, step] : describedKinds_) {
      const TiXmlElement* entry = templates->FirstChildElement(kind.c_str());
      if (!entry) {
        Error(step, "no description template for " + Quoted(kind) +
                        " under \"ActionDescString\": the list stops at this step");
        continue;
      }
      if (entry->GetText()) continue;
      for (const std::string& language : languages_)
        if (!entry->FirstChildElement(language.c_str()))
          Warning(entry, "the template " + Quoted(kind) + " has no " + Quoted(language) +
                             " text: the step is shown without a description there");
    }
  }

  void CheckDialogTexts(const TiXmlElement* config) {
    const TiXmlElement* strings = config->FirstChildElement("CustomString");
    const TiXmlBase* at = strings ? static_cast<const TiXmlBase*>(strings) : config;
    bool any = false;
    for (const char* name : OX_DIALOG_TEXT_NAMES) any = any || (strings && strings->FirstChildElement(name));
    if (!any) {
      Warning(at,
              "the script has none of the dialog's texts (\"IDS_MAIN_UI_INSTALL_TITLE\" and the "
              "others under \"CustomString\"): the wizard shows empty texts");
      return;
    }
    for (const char* name : OX_DIALOG_TEXT_NAMES) {
      const TiXmlElement* entry = strings ? strings->FirstChildElement(name) : nullptr;
      if (!entry) {
        Warning(at, "the dialog text " + Quoted(name) + " is missing from \"CustomString\"");
        continue;
      }
      for (const char* language : OX_LANGUAGE_NAMES)
        if (!entry->FirstChildElement(language))
          Warning(entry, "the dialog text " + Quoted(name) + " has no " + Quoted(language) + " text");
    }
  }

  void CheckUnusedFiles() {
    if (!listing_) return;
    // Definitions may name package files that steps reach another way.
    for (const auto& entry : definitions_) {
      std::string value;
      if (Expand(entry.second.value, &value)) NoteUse(value, nullptr);
    }
    if (usedFolders_.count("")) return;
    for (const std::string& file : listing_->files) {
      std::string lower = Lower(file);
      bool used = usedFiles_.count(lower) || EqualIgnoringCase(file, scriptEntry_);
      for (const std::string& folder : usedFolders_)
        used = used || lower.compare(0, folder.size() + 1, folder + "\\") == 0;
      if (used) continue;
      OxCheckMessage message;
      message.error = false;
      message.file = Slashed(file);
      message.text = "no step uses this package file";
      result_.messages.push_back(message);
    }
  }

  std::string bytes_;
  std::string text_;
  bool utf8_ = false;
  const OxPackageListing* listing_;
  std::string scriptEntry_;
  OxCheckResult result_;
  std::map<std::string, Definition> definitions_;
  std::set<std::string> languages_;
  std::map<std::string, const TiXmlElement*> describedKinds_;
  std::set<std::string> usedFiles_;
  std::set<std::string> usedFolders_;
  std::set<std::string> createdPaths_;  // below $(srcroot), by earlier steps' Dest
};

}  // namespace

std::string OxClosestName(const std::string& word, const std::vector<std::string>& candidates) {
  std::string best;
  size_t bestDistance = 3;
  for (const std::string& candidate : candidates) {
    if (candidate == word) return std::string();
    size_t distance = EqualIgnoringCase(candidate, word) ? 0 : EditDistance(Lower(word), Lower(candidate));
    size_t limit = std::min<size_t>(2, std::max<size_t>(1, candidate.size() / 3));
    if (distance <= limit && distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

OxCheckResult OxCheckScript(const std::string& bytes, const OxPackageListing* listing,
                            const std::string& scriptEntry) {
  return Checker(bytes, listing, scriptEntry).Run();
}

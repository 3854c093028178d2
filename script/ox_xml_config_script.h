// COxXmlConfigScript: the setup script. Reads the file, keeps the variable
// store that feeds $(name) expansion and the settings store that answers
// GetValue, expands every reference in the raw text and keeps the expanded
// document, from which the driver takes the action lists as items.
//
// The driver's order: Load, SetBuiltinVariables, ExpandVariables, then
// GetValue and FindItem. States: empty -> loaded -> built-ins set ->
// expanded. Items made by FindItem point into the expanded document and must
// be deleted before the next Load, Clear or ExpandVariables.
//
// Loaded and expanded on one thread; afterwards only read.
#pragma once

#include <map>
#include <string>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/ox_object.h"
#include "script/ox_text.h"
#include "script/ox_xml.h"

class COxXmlConfigItem;

// More replacing rounds than this fail the expansion: a definition that
// refers to itself without growing would otherwise go on for ever.
constexpr uint32_t OX_MAX_EXPANSION_ROUNDS = 64;

// The language child the stores take from CustomString and ActionDescString:
// code 0 "zh_cn", 2 "zh_tw", every other code "en_us".
const char* OxScriptLanguageName(uint32_t languageCode);

class COxXmlConfigScript : public COxObject {
 public:
  COxXmlConfigScript();
  ~COxXmlConfigScript() override;

  // Puts the seventeen built-in variables (folders, srcroot, srcexe,
  // language) into both stores. workDirectory is the work directory as bytes
  // in the ANSI code page, ending with a backslash. 1 on success, 0 on
  // failure (names already written stay written).
  virtual int32_t SetBuiltinVariables(const char* workDirectory);

  // Reads the whole file (path as bytes in the ANSI code page), drops a
  // byte-order mark, parses it and fills the variable store. Starts from
  // empty. OX_E_OPEN_FAILED, OX_E_READ_FAILED, OX_E_NO_MEMORY,
  // OX_E_XML_PARSE, OX_E_INVALID_DATA (no declaration first),
  // OX_E_INVALID_ARG (no Config element, or no path). A script the parser
  // must not see (too large, nested too deep, too many attributes on one
  // element) and one declared UTF-8 whose bytes are not are refused with
  // OX_E_INVALID_DATA, and Problem() says why.
  uint32_t Load(const char* path);

  // Why the last Load refused the script, for the log; empty otherwise.
  const std::string& Problem() const { return problem_; }

  // Replaces every $(name) reference of the raw text, round after round,
  // parses the result as the expanded document and fills the settings store
  // from it. OX_E_INVALID_DATA: nothing loaded, a "$(" without ")", an
  // unknown name or one of 128 bytes or more, or references still left after
  // OX_MAX_EXPANSION_ROUNDS rounds. OX_E_BUFFER_TOO_SMALL: a round's text
  // does not fit in twice the raw length. The XML layer's codes for the
  // expanded text. A failed expansion leaves no expanded document.
  uint32_t ExpandVariables();

  // The value of name in the settings store, converted from the script's code
  // page and assigned to *value. OX_E_NOT_FOUND (value untouched),
  // OX_E_INVALID_ARG without name or value.
  uint32_t GetValue(const char* name, COxText* value) const;

  // A new item on the first child element of Config in the expanded document
  // whose tag is tag (any when null) and, when nameValue is given, whose name
  // attribute equals it exactly. Null when nothing matches, before expansion,
  // and when Config has more than 128 child elements. The caller owns it.
  COxXmlConfigItem* FindItem(const char* nameValue, const char* tag) const;

  // A value that wins over every definition of name in the script and over
  // the built-ins, for every $(name) and for GetValue (the install folder
  // chosen on the command line). Set after Load; the next ExpandVariables
  // applies it, and it holds until the next Load or Clear. False without a
  // name or value.
  bool SetOverride(const char* name, const wchar_t* value);

  // Frees everything; back to the empty state.
  void Clear();

  int32_t EncodingIndex() const { return encodingIndex_; }
  // The code page of every value taken out of the script.
  uint32_t CodePage() const { return OxScriptCodePage(encodingIndex_); }
  uint32_t LanguageCode() const { return languageCode_; }
  bool IsExpanded() const { return expandedDocument_ != nullptr; }
  // The expanded document, for readers that walk all of it; null before
  // expansion. Lives until the next Load, Clear or ExpandVariables.
  OxXmlNode* ExpandedDocument() const { return expandedDocument_; }

 private:
  uint32_t Parse();
  // Sets every script value of document into store, in document order.
  uint32_t SetScriptValues(OxXmlNode* document, OxXmlNode* store);
  // Sets one built-in (UTF-16) into both stores in the script's code page.
  bool SetBuiltin(const char* name, const wchar_t* value);
  uint32_t ExpandText(char** text, uint32_t* length) const;
  // Sets every override into store, in the script's code page.
  uint32_t SetOverrides(OxXmlNode* store);
  void ReadLanguage();

  uint8_t* rawText_ = nullptr;
  uint32_t rawLength_ = 0;
  OxXmlNode* sourceDocument_ = nullptr;
  OxXmlNode* expandedDocument_ = nullptr;
  OxXmlNode* variableStore_ = nullptr;
  OxXmlNode* settingsStore_ = nullptr;
  int32_t encodingIndex_ = -1;
  uint32_t languageCode_ = 1;
  std::string problem_;
  // The bytes each built-in was set to; a script value of the same name
  // replaces it in the variable store and is expanded like any other.
  std::map<std::string, std::string> builtinValues_;
  std::vector<std::pair<std::string, std::wstring>> overrides_;
};

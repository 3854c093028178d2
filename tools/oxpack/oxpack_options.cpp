/*
 * Prints the tool's messages to stderr and sorts a command's words into options and plain
 * arguments. The constructor does all the parsing: at the first mistake it prints the error,
 * clears ok_ and stops, so a caller has to test for success before it uses the result. Options are
 * kept in values_ as pairs of name and value without the leading dashes, and Has, Get and CodePage
 * look them up there by linear search.
 */
#include <stdio.h>
#include <stdlib.h>

#include "tools/oxpack/oxpack_commands.h"
#include "tools/oxpack/tool_platform.h"

void OxpackError(const std::string& text) { fprintf(stderr, "oxpack: %s\n", text.c_str()); }

void OxpackWarning(const std::string& text) { fprintf(stderr, "oxpack: warning: %s\n", text.c_str()); }

// The words in names take a value, those in flags take none; flags are looked up first.
OxpackOptions::OxpackOptions(const std::vector<std::string>& words, const std::vector<std::string>& names,
                             const char* command, const std::vector<std::string>& flags)
    : command_(command) {
  for (size_t i = 0; i < words.size() && ok_; ++i) {
    const std::string& word = words[i];
    // A word such as "-x" counts as plain. "--" alone passes as an option with an empty name and
    // normally ends as an unknown one.
    if (word.size() < 2 || word.compare(0, 2, "--") != 0) {
      plain_.push_back(word);
      continue;
    }
    std::string name = word.substr(2);
    std::string value;
    bool inlineValue = false;
    // Only the first equals sign splits: "--out=a=b" gives the name "out" and the value "a=b".
    size_t equals = name.find('=');
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
      inlineValue = true;
    }
    bool flag = false;
    for (const std::string& candidate : flags) flag = flag || candidate == name;
    if (flag) {
      if (inlineValue) {
        OxpackError(command_ + ": --" + name + " takes no value");
        ok_ = false;
        break;
      }
      // Repeating a flag is harmless and stores it once, whereas a repeated option with a value is
      // an error below.
      if (!Has(name)) values_.emplace_back(name, std::string());
      continue;
    }
    bool known = false;
    for (const std::string& candidate : names) known = known || candidate == name;
    if (!known) {
      OxpackError(command_ + ": unknown option --" + name + " (see oxpack --help)");
      ok_ = false;
      break;
    }
    if (!inlineValue) {
      if (i + 1 >= words.size()) {
        OxpackError(command_ + ": --" + name + " needs a value");
        ok_ = false;
        break;
      }
      // The next word is taken whatever it looks like: in "--dir --out x" the value of dir is
      // "--out", and x is left as a plain word.
      value = words[++i];
    }
    if (Has(name)) {
      OxpackError(command_ + ": --" + name + " is given twice");
      ok_ = false;
      break;
    }
    values_.emplace_back(name, value);
  }
}

bool OxpackOptions::Has(const std::string& name) const {
  for (const auto& [key, value] : values_)
    if (key == name) return true;
  return false;
}

// An absent option and one given as "--name=" both yield an empty string; only Has tells them
// apart.
std::string OxpackOptions::Get(const std::string& name) const {
  for (const auto& [key, value] : values_)
    if (key == name) return value;
  return std::string();
}

// On failure the error is already printed and *codePage is left untouched.
bool OxpackOptions::CodePage(uint32_t fallback, uint32_t* codePage) const {
  if (!Has("codepage")) {
    *codePage = fallback;
    return true;
  }
  std::string text = Get("codepage");
  char* end = nullptr;
  unsigned long value = strtoul(text.c_str(), &end, 10);
  // The end test refuses text such as "1252x". The range is tested before the cast to 32 bits, so
  // a large number cannot be cut down to a valid one; 0 is refused because the scanner uses it to
  // mean UTF-8 names.
  if (text.empty() || *end != '\0' || value == 0 || value > 65535 || !OxToolCodePageKnown(uint32_t(value))) {
    OxpackError(command_ + ": --codepage " + text + " is not a code page this system knows");
    return false;
  }
  *codePage = uint32_t(value);
  return true;
}

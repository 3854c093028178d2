#include "actions/undo/ox_reg_file_parse.h"

#include <cwctype>

namespace {

const wchar_t kHeader5[] = L"Windows Registry Editor Version 5.00";
const wchar_t kHeader4[] = L"REGEDIT4";

std::wstring TrimRight(const std::wstring& text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == L' ' || text[end - 1] == L'\t' || text[end - 1] == L'\r')) --end;
  return text.substr(0, end);
}

std::wstring TrimLeft(const std::wstring& text) {
  size_t start = 0;
  while (start < text.size() && (text[start] == L' ' || text[start] == L'\t')) ++start;
  return text.substr(start);
}

// Logical lines: a value's hex data may go on over lines that end with '\'.
std::vector<std::pair<std::wstring, size_t>> LogicalLines(const std::wstring& text) {
  std::vector<std::pair<std::wstring, size_t>> lines;
  std::wstring current;
  size_t number = 0;
  size_t startNumber = 1;
  bool continuing = false;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(L'\n', at);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = TrimRight(text.substr(at, end - at));
    ++number;
    if (continuing) {
      line = TrimLeft(line);
    } else {
      startNumber = number;
    }
    const bool valueLine = (continuing ? current : line).find(L'=') != std::wstring::npos;
    if (valueLine && !line.empty() && line.back() == L'\\' && (continuing || line[0] != L'[')) {
      line.pop_back();
      current += line;
      continuing = true;
    } else {
      current += line;
      lines.emplace_back(current, startNumber);
      current.clear();
      continuing = false;
    }
    at = end + 1;
  }
  if (continuing) lines.emplace_back(current, startNumber);
  return lines;
}

bool IsHex(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// A quoted text from at (the opening quote); *after is past the closing one.
bool ReadQuoted(const std::wstring& line, size_t at, std::wstring* text, size_t* after) {
  if (at >= line.size() || line[at] != L'"') return false;
  text->clear();
  for (size_t i = at + 1; i < line.size(); ++i) {
    if (line[i] == L'\\' && i + 1 < line.size()) {
      *text += line[++i];
    } else if (line[i] == L'"') {
      *after = i + 1;
      return true;
    } else {
      *text += line[i];
    }
  }
  return false;
}

// "-", "string", dword:8 hex digits, hex:.., hex(n):..
bool DataFormIsValid(const std::wstring& raw) {
  const std::wstring data = TrimLeft(raw);
  if (data == L"-") return true;
  if (!data.empty() && data[0] == L'"') {
    std::wstring text;
    size_t after = 0;
    return ReadQuoted(data, 0, &text, &after) && TrimRight(data.substr(after)).empty();
  }
  if (data.compare(0, 6, L"dword:") == 0) {
    const std::wstring digits = data.substr(6);
    if (digits.empty() || digits.size() > 8) return false;
    for (wchar_t c : digits)
      if (!IsHex(c)) return false;
    return true;
  }
  size_t colon = std::wstring::npos;
  if (data.compare(0, 4, L"hex:") == 0) {
    colon = 3;
  } else if (data.compare(0, 4, L"hex(") == 0) {
    size_t close = data.find(L"):");
    if (close == std::wstring::npos || close == 4) return false;
    for (size_t i = 4; i < close; ++i)
      if (!IsHex(data[i])) return false;
    colon = close + 1;
  } else {
    return false;
  }
  // Pairs of hex digits separated by commas (blanks tolerated), or nothing.
  std::wstring bytes;
  for (size_t i = colon + 1; i < data.size(); ++i) {
    if (data[i] != L' ' && data[i] != L'\t') bytes += data[i];
  }
  if (bytes.empty()) return true;
  size_t i = 0;
  while (true) {
    if (i + 2 > bytes.size() || !IsHex(bytes[i]) || !IsHex(bytes[i + 1])) return false;
    i += 2;
    if (i == bytes.size()) return true;
    if (bytes[i] != L',') return false;
    ++i;
    if (i == bytes.size()) return true;  // a trailing comma is written by some tools
  }
}

}  // namespace

bool OxSplitRegRoot(const std::wstring& path, std::wstring* rootName, std::wstring* subKey) {
  static const wchar_t* const kRoots[][2] = {
      {L"HKEY_LOCAL_MACHINE", L"HKEY_LOCAL_MACHINE"},
      {L"HKLM", L"HKEY_LOCAL_MACHINE"},
      {L"HKEY_CURRENT_USER", L"HKEY_CURRENT_USER"},
      {L"HKCU", L"HKEY_CURRENT_USER"},
      {L"HKEY_CLASSES_ROOT", L"HKEY_CLASSES_ROOT"},
      {L"HKCR", L"HKEY_CLASSES_ROOT"},
      {L"HKEY_USERS", L"HKEY_USERS"},
      {L"HKU", L"HKEY_USERS"},
      {L"HKEY_CURRENT_CONFIG", L"HKEY_CURRENT_CONFIG"},
      {L"HKCC", L"HKEY_CURRENT_CONFIG"},
  };
  const size_t slash = path.find(L'\\');
  const std::wstring first = path.substr(0, slash);
  for (const auto& root : kRoots) {
    const std::wstring name = root[0];
    if (first.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i)
      same = static_cast<wchar_t>(towupper(first[i])) == name[i];
    if (!same) continue;
    *rootName = root[1];
    *subKey = slash == std::wstring::npos ? L"" : path.substr(slash + 1);
    return true;
  }
  return false;
}

bool OxParseRegFile(const std::wstring& text, OxRegFileContent* content, size_t* badLine) {
  content->keys.clear();
  content->values.clear();
  const auto lines = LogicalLines(text);
  bool headerSeen = false;
  std::wstring key;
  for (const auto& entry : lines) {
    const std::wstring line = TrimLeft(entry.first);
    *badLine = entry.second;
    if (line.empty() || line[0] == L';') continue;
    if (!headerSeen) {
      if (line != kHeader5 && line != kHeader4) return false;
      headerSeen = true;
      continue;
    }
    if (line[0] == L'[') {
      if (line.back() != L']') return false;
      const bool deleted = line.size() > 1 && line[1] == L'-';
      OxRegFileKey parsed;
      parsed.path = line.substr(deleted ? 2 : 1, line.size() - (deleted ? 3 : 2));
      parsed.deleted = deleted;
      std::wstring rootName, subKey;
      if (!OxSplitRegRoot(parsed.path, &rootName, &subKey)) return false;
      content->keys.push_back(parsed);
      key = deleted ? L"" : parsed.path;
      continue;
    }
    // A value belongs to the key above it; after "[-...]" none may follow.
    if (key.empty()) return false;
    OxRegFileValue value;
    value.keyPath = key;
    size_t after = 0;
    if (line[0] == L'@') {
      after = 1;
    } else if (!ReadQuoted(line, 0, &value.name, &after)) {
      return false;
    }
    const std::wstring rest = TrimLeft(line.substr(after));
    if (rest.empty() || rest[0] != L'=') return false;
    if (!DataFormIsValid(rest.substr(1))) return false;
    content->values.push_back(value);
  }
  *badLine = 0;
  return headerSeen;
}

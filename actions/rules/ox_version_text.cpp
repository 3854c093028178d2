#include "actions/rules/ox_version_text.h"

#include <string>

bool OxParseVersionText(const wchar_t* text, uint64_t* version) {
  if (!text || !version) return false;
  // Version resources are written "6, 3, 0, 8" as often as "6.3.0.8".
  std::wstring clean;
  for (const wchar_t* p = text; *p; ++p) {
    if (*p == L' ') continue;
    clean += (*p == L',') ? L'.' : *p;
  }
  uint64_t parts[4] = {};
  int dots = 0;
  for (size_t i = 0; i < clean.size(); ++i) {
    wchar_t c = clean[i];
    if (c >= L'0' && c <= L'9') {
      // Only the low 16 bits are kept, so the part may wrap freely.
      parts[dots] = (parts[dots] * 10 + static_cast<uint64_t>(c - L'0')) & 0xFFFFFFFFu;
      continue;
    }
    if (c != L'.') return false;
    if (i == 0 || i + 1 == clean.size() || clean[i - 1] == L'.' || dots == 3) return false;
    ++dots;
  }
  if (dots != 3) return false;
  *version = ((parts[0] & 0xFFFF) << 48) | ((parts[1] & 0xFFFF) << 32) | ((parts[2] & 0xFFFF) << 16) |
             (parts[3] & 0xFFFF);
  return true;
}

#include "script/ox_text.h"

#include <windows.h>

#include <charconv>
#include <climits>
#include <cwchar>

#include "core/result_codes.h"
#include "support/ox_common.h"

namespace {

// A zero-filled buffer of units characters; null when memory runs out or the
// size does not fit in the platform's length type.
template <typename T>
T* allocateUnits(uint64_t units) {
  if (units == 0 || units > INT_MAX) return nullptr;
  T* block = nullptr;
  if (OxAlloc(&block, nullptr, static_cast<size_t>(units * sizeof(T))) != OX_OK) return nullptr;
  return block;
}

size_t wideLength(const wchar_t* text) { return text ? wcslen(text) : 0; }

// head followed by tail in a fresh buffer; either may be null.
wchar_t* concatenate(const wchar_t* head, const wchar_t* tail) {
  size_t headLength = wideLength(head);
  size_t tailLength = wideLength(tail);
  wchar_t* joined = allocateUnits<wchar_t>(uint64_t(headLength) + tailLength + 1);
  if (!joined) return nullptr;
  if (headLength) wmemcpy(joined, head, headLength);
  if (tailLength) wmemcpy(joined + headLength, tail, tailLength);
  return joined;
}

}  // namespace

bool OxBytesToWide(const char* text, uint32_t codePage, wchar_t** out) {
  if (!out) return false;
  *out = nullptr;
  if (!text || !*text) return false;
  int needed = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (needed <= 0) return false;
  wchar_t* converted = allocateUnits<wchar_t>(uint64_t(needed) + 1);
  if (!converted) return false;
  if (MultiByteToWideChar(codePage, 0, text, -1, converted, needed) <= 0) {
    OxFreeText(&converted);
    return false;
  }
  *out = converted;
  return true;
}

bool OxWideToBytes(const wchar_t* text, uint32_t codePage, char** out) {
  if (!out) return false;
  *out = nullptr;
  size_t length = wideLength(text);
  if (length == 0 || length > INT_MAX) return false;
  int units = static_cast<int>(length);
  int needed = WideCharToMultiByte(codePage, 0, text, units, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return false;
  char* converted = allocateUnits<char>(uint64_t(needed) + 1);
  if (!converted) return false;
  if (WideCharToMultiByte(codePage, 0, text, units, converted, needed, nullptr, nullptr) <= 0) {
    OxFreeText(&converted);
    return false;
  }
  *out = converted;
  return true;
}

void OxFreeText(wchar_t** text) { OxFree(text); }

void OxFreeText(char** text) { OxFree(text); }

COxText::COxText() = default;

COxText::COxText(const char* text, uint32_t codePage) { AppendBytes(text, codePage); }

COxText::COxText(const wchar_t* text) { AppendWide(text, OX_CP_UTF8); }

COxText::COxText(int32_t number) {
  // Not snprintf: it would link the runtime's whole C99 formatter for one %d.
  char printed[16];
  *std::to_chars(printed, printed + sizeof printed - 1, number).ptr = '\0';
  AppendBytes(printed, OX_CP_ACP);
}

COxText::COxText(const COxText& other) { Assign(other); }

COxText& COxText::operator=(const COxText& other) {
  Assign(other);
  return *this;
}

COxText::~COxText() { FreeForms(); }

void COxText::FreeForms() {
  OxFreeText(&ansi_);
  OxFreeText(&wide_);
  OxFreeText(&bytes_);
  codePage_ = OX_CP_UTF8;
}

void COxText::Clear() { FreeForms(); }

// Every change ends here: the new master text replaces the old forms and both
// byte forms are rebuilt from it. The old forms go only after the new text
// exists, so a caller may pass text that points into this holder.
void COxText::Adopt(wchar_t* newWide, uint32_t codePage) {
  FreeForms();
  if (!newWide || !*newWide) {
    OxFreeText(&newWide);
    return;
  }
  wide_ = newWide;
  if (!OxWideToBytes(wide_, OX_CP_ACP, &ansi_) || !OxWideToBytes(wide_, codePage, &bytes_)) {
    // Both byte forms must always match the master; half a holder is worse
    // than none.
    FreeForms();
    return;
  }
  codePage_ = codePage;
}

void COxText::AppendBytes(const char* text, uint32_t codePage) {
  if (!text || !*text) return;
  wchar_t* converted = nullptr;
  if (!OxBytesToWide(text, codePage, &converted)) return;
  wchar_t* joined = concatenate(wide_, converted);
  OxFreeText(&converted);
  if (!joined) return;
  Adopt(joined, OX_CP_UTF8);
}

void COxText::AppendWide(const wchar_t* text, uint32_t codePage) {
  if (!text || !*text) return;
  wchar_t* joined = concatenate(wide_, text);
  if (!joined) return;
  Adopt(joined, codePage);
}

void COxText::AssignBytes(const char* text) {
  wchar_t* converted = nullptr;
  OxBytesToWide(text, OX_CP_ACP, &converted);
  Adopt(converted, OX_CP_UTF8);
}

void COxText::AssignWide(const wchar_t* text) { Adopt(concatenate(nullptr, text), OX_CP_UTF8); }

void COxText::Assign(const COxText& other) {
  if (&other == this) return;
  Adopt(concatenate(nullptr, other.wide_), other.codePage_);
}

bool COxText::SetCodePage(uint32_t codePage) {
  if (!wide_) return false;
  if (codePage == codePage_) return true;
  char* rebuilt = nullptr;
  if (!OxWideToBytes(wide_, codePage, &rebuilt)) return false;
  OxFreeText(&bytes_);
  bytes_ = rebuilt;
  codePage_ = codePage;
  return true;
}

uint32_t COxText::Replace(const wchar_t* search, const wchar_t* replacement) {
  if (!search || !*search || !wide_) return OX_OK;
  const size_t searchLength = wcslen(search);
  const size_t replacementLength = wideLength(replacement);
  const size_t textLength = wcslen(wide_);

  // Measure first, so the result is built in one buffer of the right size.
  uint64_t matches = 0;
  for (const wchar_t* at = wcsstr(wide_, search); at; at = wcsstr(at + searchLength, search)) ++matches;
  if (matches == 0) return OX_OK;
  uint64_t resultLength = uint64_t(textLength) - matches * searchLength + matches * replacementLength;
  wchar_t* result = allocateUnits<wchar_t>(resultLength + 1);
  if (!result) return OX_OK;

  // Matches are found in the original text, so inserted text is never
  // searched again.
  wchar_t* write = result;
  const wchar_t* read = wide_;
  for (const wchar_t* at = wcsstr(read, search); at; at = wcsstr(read, search)) {
    size_t keep = static_cast<size_t>(at - read);
    wmemcpy(write, read, keep);
    write += keep;
    if (replacementLength) wmemcpy(write, replacement, replacementLength);
    write += replacementLength;
    read = at + searchLength;
  }
  wmemcpy(write, read, wcslen(read));

  Adopt(result, codePage_);
  return OX_OK;
}

const wchar_t* COxText::Wide() const { return wide_ ? wide_ : L""; }

const char* COxText::Ansi() const { return ansi_ ? ansi_ : ""; }

const char* COxText::Bytes() const { return bytes_ ? bytes_ : ""; }

bool COxText::IsEmpty() const { return !ansi_ || !*ansi_; }

uint32_t COxText::WideLength() const { return static_cast<uint32_t>(wideLength(wide_)); }

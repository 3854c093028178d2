// COxText: one text held in three forms at once, for text that crosses a
// code-page boundary (script values, attributes, paths, descriptions).
//
//   wide  - UTF-16, the master; every change rebuilds the two byte forms
//   ansi  - the same text in the ANSI code page (CP_ACP)
//   bytes - the same text in codePage (UTF-8 unless asked otherwise)
//
// An empty holder has all three forms null and codePage 65001; empty text is
// never kept as allocated empty strings. The readers below hand out "" for a
// null form, so callers never see a null pointer.
//
// One thread at a time; no locking.
#pragma once

#include <cstdint>

constexpr uint32_t OX_CP_ACP = 0;       // CP_ACP
constexpr uint32_t OX_CP_GBK = 936;     // Simplified Chinese legacy code page
constexpr uint32_t OX_CP_UTF8 = 65001;  // CP_UTF8

class COxText {
 public:
  // Empty.
  COxText();
  // Empty, then AppendBytes(text, codePage).
  COxText(const char* text, uint32_t codePage);
  // Empty, then AppendWide(text, OX_CP_UTF8).
  explicit COxText(const wchar_t* text);
  // Empty, then AppendBytes of the number printed with "%d", in CP_ACP.
  explicit COxText(int32_t number);
  // Deep copies (Assign).
  COxText(const COxText& other);
  COxText& operator=(const COxText& other);
  ~COxText();

  // Frees the three forms; empty state.
  void Clear();

  // Appends text given in codePage. The byte form becomes UTF-8 whatever
  // codePage was. A null or empty text, or one that does not convert,
  // changes nothing; a failed rebuild of the byte forms empties the holder.
  void AppendBytes(const char* text, uint32_t codePage);
  // Appends UTF-16 text; the byte form is rebuilt in codePage. A null or
  // empty text changes nothing; a failed rebuild empties the holder.
  void AppendWide(const wchar_t* text, uint32_t codePage);

  // Clear, then AppendBytes(text, CP_ACP).
  void AssignBytes(const char* text);
  // Clear, then AppendWide(text, OX_CP_UTF8).
  void AssignWide(const wchar_t* text);
  // Makes this a copy of other, byte form in other's code page. Assigning a
  // holder to itself keeps the text.
  void Assign(const COxText& other);

  // Rebuilds the byte form in codePage. False for an empty holder, or when
  // the conversion fails (then the holder is unchanged).
  bool SetCodePage(uint32_t codePage);

  // Replaces every occurrence of search in the text by replacement, left to
  // right; inserted text is never searched again. Exact, case-sensitive.
  // A null or empty search, or an empty holder, changes nothing. Answers
  // OX_OK in every case.
  uint32_t Replace(const wchar_t* search, const wchar_t* replacement);

  // The forms; "" (never null) when the holder is empty.
  const wchar_t* Wide() const;
  const char* Ansi() const;
  const char* Bytes() const;
  uint32_t CodePage() const { return codePage_; }

  // The engine's emptiness check: the ANSI form is null or of length 0.
  bool IsEmpty() const;
  // Length of the UTF-16 form in units, without the terminator.
  uint32_t WideLength() const;

 private:
  void FreeForms();
  // Takes ownership of newWide (null or empty: the holder becomes empty) as
  // the new master and rebuilds ansi in CP_ACP and bytes in codePage.
  void Adopt(wchar_t* newWide, uint32_t codePage);

  char* ansi_ = nullptr;
  wchar_t* wide_ = nullptr;
  char* bytes_ = nullptr;
  uint32_t codePage_ = OX_CP_UTF8;
};

// The two conversions every COxText operation uses. Each answers true and
// hands out a new NUL-terminated buffer that the caller owns and frees with
// OxFreeText; false (and *out null) for a null or empty input or a failed
// conversion. Malformed input and characters the target code page cannot show
// become the platform's substitutes; that is still a success.
bool OxBytesToWide(const char* text, uint32_t codePage, wchar_t** out);
bool OxWideToBytes(const wchar_t* text, uint32_t codePage, char** out);
// Frees a buffer from the two conversions and clears the pointer; null is
// accepted.
void OxFreeText(wchar_t** text);
void OxFreeText(char** text);

// What the packer needs from the system it runs on: arguments, code pages,
// files and directories. One implementation for Linux, one for Windows;
// paths are UTF-8 text in both.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "package/ox_package_format.h"
#include "package/ox_sha256.h"

// The first call of main: on Windows, DLLs are searched in the system folder
// only from here on, never beside oxpack.exe or in the current folder.
void OxToolProtectProcess();

// The command line as UTF-8 words, the program name first.
std::vector<std::string> OxToolArguments(int argc, char** argv);

// The code page a listing reads names with when none is asked for: the
// system's ANSI code page on Windows (as the engine there would), else 1252.
uint32_t OxToolDefaultCodePage();
bool OxToolCodePageKnown(uint32_t codePage);
// The bytes of text in codePage; false when the code page cannot hold the
// text exactly (checked by converting back, so no best-fit replacement
// slips through).
bool OxToolEncode(uint32_t codePage, const std::u16string& text, std::string* bytes);
bool OxToolDecode(uint32_t codePage, const uint8_t* bytes, uint32_t length, std::u16string* text);

class OxToolNameDecoder : public OxNameDecoder {
 public:
  explicit OxToolNameDecoder(uint32_t codePage) : codePage_(codePage) {}
  bool Decode(const uint8_t* bytes, uint32_t length, std::u16string* text) const override {
    return OxToolDecode(codePage_, bytes, length, text);
  }

 private:
  uint32_t codePage_;
};

// The separator of native paths.
char OxToolSeparator();

FILE* OxToolOpen(const std::string& path, const char* mode);
bool OxToolFileSize(const std::string& path, uint64_t* size);
// True when both paths name one existing file.
bool OxToolSameFile(const std::string& a, const std::string& b);
// An absolute form of path (the current directory in front of a relative one).
std::string OxToolAbsolutePath(const std::string& path);
bool OxToolIsDirectory(const std::string& path);
// Creates one directory; true when it exists afterwards.
bool OxToolMakeDirectory(const std::string& path);
// Replaces to.
bool OxToolRename(const std::string& from, const std::string& to);
void OxToolRemove(const std::string& path);
// A name beside path for output that is not complete yet.
std::string OxToolTemporaryNameFor(const std::string& path);

struct OxToolDirectoryItem {
  std::string name;  // UTF-8
  // What the item names, links followed.
  enum Kind { kFile, kDirectory, kOther } kind = kOther;
  uint64_t size = 0;
  // A symbolic link, junction or other reparse point.
  bool link = false;
};
// The path with every link resolved, absolute; empty when it leads nowhere.
std::string OxToolRealPath(const std::string& path);
// True when path itself (not what it names) is a link.
bool OxToolIsLink(const std::string& path);
// The items of a directory, without . and .. ; false with *error.
bool OxToolReadDirectory(const std::string& path, std::vector<OxToolDirectoryItem>* items,
                         std::string* error);

// Writes UTF-8 text to standard output as it is.
void OxToolPrint(const std::string& text);

// SHA-256 as the engine computes it: OpenSSL's libcrypto on Linux, the
// system's own on Windows.
std::unique_ptr<OxSha256> OxToolNewSha256();
// True when standard error is a terminal (progress lines go there).
bool OxToolErrorIsTerminal();
// Seconds since some fixed moment, for the totals line.
double OxToolSeconds();

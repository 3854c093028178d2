// Extraction of a second-format package below a directory, on Windows. Each
// file is written under a temporary name beside its target and moved into
// place only once its SHA-256 matched, so a file that failed its hash never
// stands under its own name; a damaged package stops the extraction at the
// entry at fault.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "package/ox_package2_format.h"

struct OxPackage2Failure {
  OxPackage2Status status = OxPackage2Status::kOk;
  std::wstring entryPath;  // the entry at fault, when there is one
  std::string what;
};

// Tells a second-format package by its bytes.
bool OxIsPackage2Container(const uint8_t* bytes, uint64_t length);

// targetDirectory: absolute, ending with a backslash (as for the first
// format). Every name is checked before the first byte is written. OX_OK;
// OX_E_INVALID_DATA for a damaged package, OX_E_NO_MEMORY, or OX_E_FAIL when
// a file cannot be written; *failure says more.
uint32_t OxExtractPackage2(const uint8_t* bytes, uint64_t length, const std::wstring& targetDirectory,
                           OxPackage2Failure* failure);

// The one pass over an open package: every entry is decoded and its SHA-256
// checked, in the payload's order; the entries keep selects (every one when
// keep is null; directories are made, files written as above) are written
// below targetDirectory. A damaged entry ends the pass there, with nothing of
// it left on disk. Results and *failure as for OxExtractPackage2.
uint32_t OxWritePackage2Entries(OxPackage2Reader& reader, OxSha256& hasher,
                                const std::wstring& targetDirectory, const std::vector<bool>* keep,
                                OxPackage2Failure* failure);

// The engine's result for a reader's status.
uint32_t OxPackage2Result(OxPackage2Status status);

// The log's words for a failure: which entry, what, and for a damaged
// package that it must be downloaded again.
std::wstring OxDescribePackage2Failure(const OxPackage2Failure& failure);

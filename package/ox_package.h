// The engine's access to its package: the resource that carries the
// container, and the two readers with names in UTF-16. Names are decoded with
// the ANSI code page of the calling thread, as the package's producer wrote
// them for the installing system.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "package/ox_package_format.h"

// Resource type and name of the package, both numeric identifiers.
constexpr WORD OX_PACKAGE_RESOURCE_TYPE = 256;
constexpr WORD OX_PACKAGE_RESOURCE_NAME = 170;

// The bytes of a text in codePage as UTF-16; length may be 0 (an empty text).
// False when the system cannot convert the bytes. Shared by the engine's name
// decoder and the packer on Windows.
bool OxDecodeCodePageText(UINT codePage, const uint8_t* bytes, uint32_t length, std::u16string* text);

// Decodes stored names with CP_THREAD_ACP.
class OxThreadAcpNameDecoder : public OxNameDecoder {
 public:
  bool Decode(const uint8_t* bytes, uint32_t length, std::u16string* text) const override;
};

// Copies the package resource of module (the executable when NULL) into a
// new OxAlloc block that the caller frees with OxFree. OX_E_INVALID_ARG for a
// missing out pointer, OX_E_NOT_FOUND for a missing or empty resource,
// OX_E_NO_MEMORY.
uint32_t LoadPackageResource(uint8_t** buffer, uint32_t* length, HMODULE module = NULL);

// The package resource of module (the executable when NULL) where Windows
// maps it: no copy, no allocation. The bytes stay valid as long as the
// module stays loaded (for the executable, the whole process). Results as for
// LoadPackageResource; OX_E_READ_FAILED when the resource cannot be loaded.
uint32_t OxMapPackageResource(const uint8_t** bytes, uint32_t* length, HMODULE module = NULL);

// The readers of the container format, names in UTF-16 (see
// OxReadNameBytes and OxReadFileListBytes).
bool ReadName(const uint8_t* container, uint32_t* cursor, std::wstring* name);
bool ReadFileList(const uint8_t* container, uint32_t* cursor, uint32_t* base,
                  std::vector<OxPackageRecord>* records);

// The package form of a text and back (both are UTF-16 on Windows).
std::wstring OxWideFromPackageText(const std::u16string& text);
std::u16string OxPackageTextFromWide(const std::wstring& text);

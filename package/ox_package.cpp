#include "package/ox_package.h"

#include "support/ox_common.h"

bool OxDecodeCodePageText(UINT codePage, const uint8_t* bytes, uint32_t length, std::u16string* text) {
  text->clear();
  if (length == 0) return true;
  const char* source = reinterpret_cast<const char*>(bytes);
  int units = MultiByteToWideChar(codePage, 0, source, int(length), NULL, 0);
  if (units <= 0) return false;
  std::wstring wide(size_t(units), L'\0');
  if (MultiByteToWideChar(codePage, 0, source, int(length), &wide[0], units) != units) return false;
  *text = OxPackageTextFromWide(wide);
  return true;
}

bool OxThreadAcpNameDecoder::Decode(const uint8_t* bytes, uint32_t length, std::u16string* text) const {
  return OxDecodeCodePageText(CP_THREAD_ACP, bytes, length, text);
}

uint32_t OxMapPackageResource(const uint8_t** bytes, uint32_t* length, HMODULE module) {
  if (!bytes || !length) return OX_E_INVALID_ARG;
  if (!module) module = GetModuleHandleW(NULL);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(OX_PACKAGE_RESOURCE_NAME),
                              MAKEINTRESOURCEW(OX_PACKAGE_RESOURCE_TYPE));
  if (!found) return OX_E_NOT_FOUND;
  HGLOBAL loaded = LoadResource(module, found);
  const void* mapped = loaded ? LockResource(loaded) : nullptr;
  if (!mapped) return OX_E_READ_FAILED;
  DWORD size = SizeofResource(module, found);
  if (size == 0) return OX_E_NOT_FOUND;
  *bytes = static_cast<const uint8_t*>(mapped);
  *length = size;
  return OX_OK;
}

uint32_t LoadPackageResource(uint8_t** buffer, uint32_t* length, HMODULE module) {
  if (!buffer || !length) return OX_E_INVALID_ARG;
  const uint8_t* mapped = nullptr;
  uint32_t size = 0;
  const uint32_t rc = OxMapPackageResource(&mapped, &size, module);
  if (rc != OX_OK) return rc;
  uint8_t* block = nullptr;
  if (OxAlloc(&block, mapped, size) != OX_OK) return OX_E_NO_MEMORY;
  *buffer = block;
  *length = size;
  return OX_OK;
}

bool ReadName(const uint8_t* container, uint32_t* cursor, std::wstring* name) {
  if (!container || !cursor || !name) return false;
  std::u16string text;
  if (!OxReadNameBytes(container, cursor, OxThreadAcpNameDecoder(), &text)) return false;
  *name = OxWideFromPackageText(text);
  return true;
}

bool ReadFileList(const uint8_t* container, uint32_t* cursor, uint32_t* base,
                  std::vector<OxPackageRecord>* records) {
  if (!container || !cursor || !base || !records) return false;
  // The records read before a failure are handed out too, as the caller
  // of a failed read may want to know how far it got.
  return OxReadFileListBytes(container, cursor, OxThreadAcpNameDecoder(), base, records);
}

std::wstring OxWideFromPackageText(const std::u16string& text) {
  return std::wstring(text.begin(), text.end());
}

std::u16string OxPackageTextFromWide(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}

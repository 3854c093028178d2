// Directories and file versions.
#include "actions/fs/ox_fs.h"

#include <string>
#include <vector>

#include "support/ox_common.h"
#include "support/ox_failure_context.h"
#include "support/ox_system_library.h"

uint64_t OxVersionNumber(const OxFileVersion& version) {
  return (static_cast<uint64_t>(version.major & 0xFFFF) << 48) |
         (static_cast<uint64_t>(version.minor & 0xFFFF) << 32) |
         (static_cast<uint64_t>(version.build & 0xFFFF) << 16) |
         static_cast<uint64_t>(version.revision & 0xFFFF);
}

OxFileVersion OxVersionFromNumber(uint64_t number) {
  OxFileVersion version;
  version.major = static_cast<uint32_t>((number >> 48) & 0xFFFF);
  version.minor = static_cast<uint32_t>((number >> 32) & 0xFFFF);
  version.build = static_cast<uint32_t>((number >> 16) & 0xFFFF);
  version.revision = static_cast<uint32_t>(number & 0xFFFF);
  return version;
}

bool OxIsDirectory(const wchar_t* path) {
  if (!path) return false;
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int OxCompareVersions(uint64_t a, uint64_t b) {
  if (a < b) return -1;
  return a > b ? 1 : 0;
}

int OxCompareVersions(const OxFileVersion& a, const OxFileVersion& b) {
  return OxCompareVersions(OxVersionNumber(a), OxVersionNumber(b));
}

uint32_t OxGetFileVersion(const wchar_t* file, OxFileVersion* version) {
  if (!file || !*file || !version) return OX_E_INVALID_ARG;
  // version.dll is not always taken from the system folder: it is looked
  // up there, never imported.
  static const auto getSize =
      OxSystemProc<decltype(&::GetFileVersionInfoSizeW)>(L"version.dll", "GetFileVersionInfoSizeW");
  static const auto getInfo =
      OxSystemProc<decltype(&::GetFileVersionInfoW)>(L"version.dll", "GetFileVersionInfoW");
  static const auto queryValue = OxSystemProc<decltype(&::VerQueryValueW)>(L"version.dll", "VerQueryValueW");
  // A failed read must never come back as 0: GetLastError can be 0 after a
  // version call that found nothing, and a caller comparing versions would
  // then take "no version" for a good answer.
  if (!getSize || !getInfo || !queryValue) return OxLastErrorOrFail();
  DWORD ignored = 0;
  DWORD size = getSize(file, &ignored);
  if (size == 0) return OxLastErrorOrFail();
  std::vector<BYTE> block(size);
  if (!getInfo(file, 0, size, block.data())) return OxLastErrorOrFail();

  DWORD language = 0x0409;
  DWORD codePage = 0x04B0;
  void* translation = nullptr;
  UINT translationLength = 0;
  SetLastError(0);
  if (queryValue(block.data(), L"\\VarFileInfo\\Translation", &translation, &translationLength)) {
    if (translation && translationLength >= 4) {
      DWORD entry = *static_cast<const DWORD*>(translation);
      language = LOWORD(entry);
      codePage = HIWORD(entry);
    }
  } else if (GetLastError() != ERROR_RESOURCE_TYPE_NOT_FOUND) {
    return OxLastErrorOrFail();
  }

  wchar_t query[64];
  OxFormatW(query, 64, L"\\StringFileInfo\\%04x%04x\\FileVersion", static_cast<unsigned>(language),
            static_cast<unsigned>(codePage));
  void* value = nullptr;
  UINT valueLength = 0;
  SetLastError(0);
  if (!queryValue(block.data(), query, &value, &valueLength) || !value || valueLength == 0 ||
      *static_cast<const wchar_t*>(value) == L'\0')
    return OxLastErrorOrFail();

  // The value need not be terminated inside the block: copy what it says.
  std::wstring text(static_cast<const wchar_t*>(value), valueLength);
  text.resize(wcsnlen(text.c_str(), text.size()));
  uint64_t number = 0;
  if (!OxParseVersionText(text.c_str(), &number)) return OX_E_INVALID_DATA;
  *version = OxVersionFromNumber(number);
  return OX_OK;
}

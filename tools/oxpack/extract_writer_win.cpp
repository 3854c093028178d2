// Extraction on Windows is the engine's own.
#ifdef _WIN32

#include "package/ox_mem_extract_files.h"
#include "package/ox_package.h"
#include "tools/oxpack/oxpack_commands.h"
#include "tools/oxpack/tool_text.h"

std::wstring OxpackTargetDirectory(const std::string& target) {
  std::u16string wideTarget;
  OxUtf8ToUtf16(target, &wideTarget);
  std::wstring directory = OxWideFromPackageText(wideTarget);
  for (wchar_t& c : directory)
    if (c == L'/') c = L'\\';
  if (directory.empty() || directory.back() != L'\\') directory += L'\\';
  return directory;
}

// Elements are extracted in list order and the first failure ends the run; nothing here removes
// what earlier elements already wrote. An empty list makes no call to the extractor and returns
// true.
bool OxpackWriteEntries(const uint8_t* container, uint32_t length, const std::vector<CFileInfo>& entries,
                        const std::string& target) {
  const std::wstring directory = OxpackTargetDirectory(target);
  CMemExtractFiles extractor;
  extractor.SetContainer(container, length);
  // One element at a time, so that a failure can name its element.
  for (const CFileInfo& entry : entries) {
    if (!extractor.ExtractFiles(CFileInfoList{entry}, std::wstring(), directory)) {
      OxpackError(target + ": cannot extract " + OxUtf16ToUtf8(entry.path));
      return false;
    }
  }
  return true;
}

#endif

// A stand-in for the engine's preparation step: reads the package from its
// own resource and extracts it below the directory named on the command
// line (which ends with a backslash), in either format as the engine tells
// them apart. Exit status: 0 done, 10 no resource, 11 listing failed, 12
// extraction failed, 13 a damaged second-format package, 2 bad usage.
#include <windows.h>
#include <shellapi.h>

#include "package/ox_mem_extract_files.h"
#include "package/ox_package.h"
#include "package/ox_package2_extract.h"
#include "support/ox_common.h"

int main() {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!words || count != 2) return 2;
  std::wstring target = words[1];
  LocalFree(words);

  uint8_t* package = nullptr;
  uint32_t length = 0;
  if (LoadPackageResource(&package, &length) != OX_OK) return 10;
  int status = 0;
  if (OxIsPackage2Container(package, length)) {
    status = OxExtractPackage2(package, length, target, nullptr) == OX_OK ? 0 : 13;
  } else {
    CMemExtractFiles extractor;
    extractor.SetContainer(package, length);
    CFileInfoList list;
    if (!extractor.ListFiles(&list))
      status = 11;
    else if (!extractor.ExtractFiles(list, std::wstring(), target))
      status = 12;
  }
  OxFree(&package);
  return status;
}

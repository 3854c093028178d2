// Second-format extraction on Windows is the engine's own.
#ifdef _WIN32

#include "core/result_codes.h"
#include "package/ox_package.h"
#include "package/ox_package2_extract.h"
#include "tools/oxpack/oxpack_commands.h"
#include "tools/oxpack/tool_text.h"

bool OxpackWritePackage2(const std::string& path, OxPackage2Reader& reader, OxSha256&,
                         const std::string& target) {
  const std::wstring directory = OxpackTargetDirectory(target);
  OxPackage2Failure failure;
  if (OxExtractPackage2(reader.Bytes(), reader.Length(), directory, &failure) == OX_OK) return true;
  const std::wstring text = OxDescribePackage2Failure(failure);
  OxpackError(path + ": " + OxUtf16ToUtf8(OxPackageTextFromWide(text)));
  return false;
}

#endif

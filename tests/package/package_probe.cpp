// A stand-in for the engine's preparation step: reads the package from its
// own resource and extracts it below the directory named on the command
// line (which ends with a backslash). Exit status: 0 done, 10 no resource,
// 11 listing failed, 12 extraction failed, 2 bad usage.
#include <windows.h>
#include <shellapi.h>

#include "package/ox_mem_extract_files.h"
#include "package/ox_package.h"
#include "support/ox_common.h"

int main()
{
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words || count != 2)
        return 2;
    std::wstring target = words[1];
    LocalFree(words);

    uint8_t* package = nullptr;
    uint32_t length = 0;
    if (!LoadPackageResource(&package, &length))
        return 10;
    int status = 0;
    {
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

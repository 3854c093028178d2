#include "tools/oxpack/oxpack_commands.h"
#include "tools/oxpack/tool_platform.h"

bool OxpackMakeDirectories(const std::string& path)
{
    if (OxToolIsDirectory(path))
        return true;
    for (size_t at = path.find_first_of("/\\", 1); at != std::string::npos;
         at = path.find_first_of("/\\", at + 1)) {
        std::string prefix = path.substr(0, at);
        if (prefix.back() != ':' && prefix.back() != '/' && prefix.back() != '\\')
            OxToolMakeDirectory(prefix);
    }
    OxToolMakeDirectory(path);
    return OxToolIsDirectory(path);
}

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

bool OxpackPathInside(const std::string& inner, const std::string& outer)
{
    const bool foldCase = OxToolSeparator() == '\\';
    auto same = [foldCase](char a, char b) {
        if (foldCase) {
            a = (a >= 'A' && a <= 'Z') ? char(a - 'A' + 'a') : a;
            b = (b >= 'A' && b <= 'Z') ? char(b - 'A' + 'a') : b;
        }
        return a == b;
    };
    std::string base = outer;
    while (base.size() > 1 && base.back() == OxToolSeparator())
        base.pop_back();
    if (base.empty() || inner.size() < base.size())
        return false;
    for (size_t i = 0; i < base.size(); ++i)
        if (!same(inner[i], base[i]))
            return false;
    return inner.size() == base.size() || inner[base.size()] == OxToolSeparator();
}

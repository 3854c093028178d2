// oxpack: makes installers from a folder and looks inside them.
#include <stdio.h>

#include <string>
#include <vector>

#include "tools/oxpack/certinfo_command.h"
#include "tools/oxpack/oxpack_commands.h"
#include "tools/oxpack/tool_platform.h"

namespace {

const char kUsage[] =
    "Usage: oxpack <command> [options]\n"
    "\n"
    "  pack --dir ROOT --out FILE [--codepage N]\n"
    "      Stores the tree under ROOT as a package container. ROOT's children\n"
    "      become the package's top entries, so ROOT holds\n"
    "      PackageFiles/SetupScript.xml. Names are written in code page N\n"
    "      (default 1252; 936 for Chinese systems).\n"
    "  embed --stub STUB.exe --container FILE --out SETUP.exe\n"
    "      Copies the stub with the container as its package resource.\n"
    "  build --stub STUB.exe --dir ROOT --out SETUP.exe [--codepage N]\n"
    "      pack and embed in one step.\n"
    "  list FILE [--codepage N]\n"
    "      One line per element the engine lists from a container or an\n"
    "      installer: D or F, offset, size and path, separated by tabs.\n"
    "  extract FILE --to DIR [--codepage N]\n"
    "      Extracts as the engine does below DIR.\n"
    "  certinfo FILE\n"
    "      How the engine reads a DER certificate.\n"
    "\n"
    "list and extract read names in code page N (default: the system's ANSI\n"
    "code page on Windows, 1252 elsewhere). Paths are printed in UTF-8.\n"
    "  --help       this text\n"
    "  --version    the version of oxpack\n";

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> words = OxToolArguments(argc, argv);
    if (words.size() < 2) {
        fputs(kUsage, stderr);
        return OXPACK_USAGE;
    }
    const std::string command = words[1];
    std::vector<std::string> rest(words.begin() + 2, words.end());
    if (command == "--help" || command == "-h" || command == "help") {
        fputs(kUsage, stdout);
        return OXPACK_OK;
    }
    if (command == "--version") {
        printf("oxpack 6.3.0.8\n");
        return OXPACK_OK;
    }
    for (const std::string& word : rest) {
        if (word == "--help" || word == "-h") {
            fputs(kUsage, stdout);
            return OXPACK_OK;
        }
    }
    if (command == "pack")
        return OxpackPack(rest);
    if (command == "embed")
        return OxpackEmbed(rest);
    if (command == "build")
        return OxpackBuild(rest);
    if (command == "list")
        return OxpackList(rest);
    if (command == "extract")
        return OxpackExtract(rest);
    if (command == "certinfo")
        return OxpackCertinfo(argc - 1, argv + 1);
    OxpackError("unknown command '" + command + "' (see oxpack --help)");
    return OXPACK_USAGE;
}

// oxpack: makes installers from a folder and looks inside them.
#include <stdio.h>

#include <string>
#include <vector>

#include "tools/oxpack/certinfo_command.h"
#include "tools/oxpack/oxpack_commands.h"
#include "tools/oxpack/tool_platform.h"

namespace {

// Goes to stderr with a usage exit code when no command is given, and to stdout with success when
// help is asked for. The defaults and ranges named here are plain text: format 2 and code page
// 1252 are set in OxpackReadPackSettings, so a change there needs the same change here.
const char kUsage[] =
    "Usage: oxpack <command> [options]\n"
    "\n"
    "  check PATH [--werror]\n"
    "      Checks the setup script of a package folder (or a script file) as\n"
    "      the engine will read it: FILE:LINE:COLUMN: error|warning: text.\n"
    "      Exit 1 on errors (with --werror, on warnings too).\n"
    "  pack --dir ROOT --out FILE [--format 1|2] [format options]\n"
    "        [--no-check] [--werror]\n"
    "      Stores the tree under ROOT as a package container. ROOT's children\n"
    "      become the package's top entries, so ROOT holds\n"
    "      PackageFiles/SetupScript.xml. Prints the totals at the end.\n"
    "  embed --stub STUB.exe --container FILE --out SETUP.exe\n"
    "      Copies the stub with the container as its package resource.\n"
    "  build --stub STUB.exe --dir ROOT --out SETUP.exe [--format 1|2] [...]\n"
    "      pack and embed in one step.\n"
    "      pack and build check the script first and write nothing when it has\n"
    "      errors; --no-check skips the check, --werror fails on warnings.\n"
    "  list FILE [--long] [--codepage N]\n"
    "      One line per element the engine lists from a container or an\n"
    "      installer: D or F, offset, size and path, separated by tabs; with\n"
    "      --long also the stored size and the SHA-256 before the path.\n"
    "  extract FILE --to DIR [--codepage N]\n"
    "      Extracts as the engine does below DIR (format 2: every file checked\n"
    "      against its hash).\n"
    "  certinfo FILE\n"
    "      How the engine reads a DER certificate.\n"
    "  manifest --installer SETUP.exe --url URL --out DIR --license TEXT\n"
    "           --description TEXT [--id Publisher.Name]\n"
    "      The three files of a Windows package manager manifest (schema\n"
    "      1.6.0) for the installer: the product from its script, its SHA-256\n"
    "      (sign the installer first), the engine's switches and exit codes.\n"
    "      The default identifier is Publisher.ProductName without blanks.\n"
    "      Linux packer only.\n"
    "\n"
    "Format 2 (the default): compressed with zstd, SHA-256 per file, names in\n"
    "UTF-8. Its options:\n"
    "  --level N         1 to 22 (default 19)\n"
    "  --block-size S    bytes per solid block, K/M/G suffixes (default 256M)\n"
    "  --window N        log2 of the decoder's window, 10 to 27 (default 25)\n"
    "  --threads N       compression threads (default: processors, at most 8)\n"
    "  --long-matching   zstd's long-distance matcher\n"
    "Format 1: every byte as it is, names in one code page:\n"
    "  --codepage N      default 1252; 936 for Chinese systems. Given without\n"
    "                    --format, it asks for format 1.\n"
    "\n"
    "list and extract read both formats; format-1 names in code page N\n"
    "(default: the system's ANSI code page on Windows, 1252 elsewhere). Paths\n"
    "are printed in UTF-8.\n"
    "  --help       this text\n"
    "  --version    the version of oxpack\n";

}  // namespace

// Picks the command from the first word after the program name and hands it the words that follow.
// The command's return value becomes the exit code of the process.
int main(int argc, char** argv) {
  OxToolProtectProcess();
  // Both the choice of command and the options use these words rather than argv; certinfo alone is
  // handed argv itself.
  std::vector<std::string> words = OxToolArguments(argc, argv);
  // Also guards the two lines below: words[1] must exist, and with exactly two words begin() + 2
  // equals end(), which leaves rest empty.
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
  // Recognised only as the first word; "oxpack pack --version" goes to the option parser of pack,
  // which refuses it as unknown. The number is literal text here.
  if (command == "--version") {
    printf("oxpack 6.3.0.8\n");
    return OXPACK_OK;
  }
  // Help wins over everything else on the line, before the command is even looked up. "oxpack pack
  // --dir --help" therefore prints the help and packs nothing, although --help stands where the
  // value of --dir would be.
  for (const std::string& word : rest) {
    if (word == "--help" || word == "-h") {
      fputs(kUsage, stdout);
      return OXPACK_OK;
    }
  }
  if (command == "pack") return OxpackPack(rest);
  if (command == "embed") return OxpackEmbed(rest);
  if (command == "build") return OxpackBuild(rest);
  if (command == "list") return OxpackList(rest);
  if (command == "extract") return OxpackExtract(rest);
  if (command == "manifest") return OxpackManifest(rest);
  if (command == "check") return OxpackCheck(rest);
  // Shifted by one, so that certinfo finds its own name in argv[0] and its file in argv[1], laid
  // out like the arguments of a main function.
  if (command == "certinfo") return OxpackCertinfo(argc - 1, argv + 1);
  // Commands are compared exactly, so "Pack" ends here as well as a misspelt name.
  OxpackError("unknown command '" + command + "' (see oxpack --help)");
  return OXPACK_USAGE;
}

// The subcommands of oxpack. Each takes the words after its own name and
// answers the process exit status: 0 done, 1 failed, 2 bad usage.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "package/ox_package2_writer.h"
#include "package/ox_package_format.h"

constexpr int OXPACK_OK = 0;
constexpr int OXPACK_FAILED = 1;
constexpr int OXPACK_USAGE = 2;

int OxpackPack(const std::vector<std::string>& words);
int OxpackEmbed(const std::vector<std::string>& words);
int OxpackBuild(const std::vector<std::string>& words);
int OxpackList(const std::vector<std::string>& words);
int OxpackExtract(const std::vector<std::string>& words);
int OxpackManifest(const std::vector<std::string>& words);
int OxpackCheck(const std::vector<std::string>& words);

// inner is outer or lies below it (both as OxToolRealPath gives them);
// Windows paths compare ignoring ASCII case.
bool OxpackPathInside(const std::string& inner, const std::string& outer);
// False, with a message, when a path below target (each path of the package,
// '\\'-separated) meets an existing link, or a component that resolves to
// somewhere outside target: extraction must not write through it.
bool OxpackTargetFreeOfLinks(const std::string& target, const std::vector<std::u16string>& paths);

// Prints "oxpack: <text>" on stderr.
void OxpackError(const std::string& text);
void OxpackWarning(const std::string& text);

// Refuses the entry at entryPath of the container file path, whose names
// are not all plain Windows file names: a message, and false.
bool OxpackRefuseUnsafeEntry(const std::string& path, const std::u16string& entryPath);
// The links check of OxpackTargetFreeOfLinks, then target created; false
// with a message.
bool OxpackPrepareTarget(const std::string& target, const std::vector<std::u16string>& paths);

// What extraction of the entries of the container file path below target
// needs before the first byte is written: every name plain, no link on the
// way, target created. False with a message. Entry: either format's listed
// element (path, safeNames).
template <class Entry>
bool OxpackReadyToExtract(const std::string& path, const std::vector<Entry>& entries,
                          const std::string& target) {
  for (const Entry& entry : entries)
    if (!entry.safeNames || !OxIsSafeEntryPath(entry.path)) return OxpackRefuseUnsafeEntry(path, entry.path);
  std::vector<std::u16string> paths;
  for (const Entry& entry : entries) paths.push_back(entry.path);
  return OxpackPrepareTarget(target, paths);
}

// Reads words of the form --name value, --name=value and plain values.
class OxpackOptions {
 public:
  // names: the options this command takes (each with a value).
  // flags: the options this command takes without a value (--long).
  OxpackOptions(const std::vector<std::string>& words, const std::vector<std::string>& names,
                const char* command, const std::vector<std::string>& flags = {});
  bool Ok() const { return ok_; }
  bool Has(const std::string& name) const;
  std::string Get(const std::string& name) const;
  const std::vector<std::string>& Plain() const { return plain_; }
  // --codepage, or fallback; false (with a message) when unknown.
  bool CodePage(uint32_t fallback, uint32_t* codePage) const;

 private:
  std::vector<std::pair<std::string, std::string>> values_;
  std::vector<std::string> plain_;
  bool ok_ = true;
  std::string command_;
};

// How pack and build write the container.
struct OxpackPackSettings {
  int format = 2;
  uint32_t codePage = 1252;  // names of the first format
  OxPack2Settings package2;
};
// The options pack and build share besides --dir and --out.
extern const std::vector<std::string> kOxpackPackOptions;
extern const std::vector<std::string> kOxpackPackFlags;
// Reads --format, --codepage, --level, --block-size, --window and
// --threads; false (with a message) for a bad value.
bool OxpackReadPackSettings(const OxpackOptions& options, const std::string& command,
                            OxpackPackSettings* settings);

// Checks the script of a package folder, or a script file: messages on
// stderr, OXPACK_FAILED when it has errors (or, with werror, warnings). A
// folder without a script passes unless requireScript.
int OxpackCheckPath(const std::string& path, bool werror, bool requireScript);
// The check as the first step of pack and build (--no-check, --werror);
// false when packing must not go on.
bool OxpackCheckBeforePacking(const OxpackOptions& options, const std::string& root);

// Packs the tree under root into a container file at out (written in full
// or not at all). Messages name the file at fault. Prints the totals line.
bool OxpackPackTree(const std::string& root, const std::string& out, const OxpackPackSettings& settings);
// Writes a copy of stub carrying the container file.
bool OxpackEmbedFile(const std::string& stub, const std::string& container, const std::string& out);

// A container must stay below 4 GiB: its offsets are 32-bit.
inline bool OxpackTooLargeForPackage(uint64_t size) { return size > 0xFFFFFFFFull; }

// The whole file; false with a message naming it.
bool OxpackReadFile(const std::string& path, std::string* bytes);
// The container inside a file that is a container or an installer; offset
// and length into bytes.
bool OxpackFindContainer(const std::string& path, const std::string& bytes, uint64_t* offset,
                         uint32_t* length);
// Lists a container with the engine's rules, names read in codePage.
bool OxpackListContainer(const std::string& path, const uint8_t* container, uint32_t length,
                         uint32_t codePage, std::vector<CFileInfo>* entries);

// The second format: listing (with --long: stored size and SHA-256) and
// extraction, every file checked against its hash. Exit codes of oxpack.
int OxpackListPackage2(const std::string& path, const uint8_t* container, uint64_t length, bool longForm);
int OxpackExtractPackage2(const std::string& path, const uint8_t* container, uint64_t length,
                          const std::string& target);
class OxPackage2Reader;
// Opens a second-format container; false with a message naming the file.
bool OxpackOpenPackage2(const std::string& path, const uint8_t* container, uint64_t length, OxSha256& hasher,
                        OxPackage2Reader* reader);
// Writes every entry below target (existing, native form), each file under a
// temporary name until its hash matched; false with a message.
bool OxpackWritePackage2(const std::string& path, OxPackage2Reader& reader, OxSha256& hasher,
                         const std::string& target);
// Opens a second-format container for embedding; false with a message.
bool OxpackCheckPackage2(const std::string& path, const uint8_t* container, uint64_t length);

// Creates path and every missing directory above it; true when it is a
// directory afterwards.
bool OxpackMakeDirectories(const std::string& path);

#ifdef _WIN32
// target (UTF-8, either slash) as the engine's target directory: backslashes,
// one at the end.
std::wstring OxpackTargetDirectory(const std::string& target);
#else
// The native path of a package path ('\\'-separated) below target.
std::string OxpackNativePath(const std::string& target, const std::u16string& packagePath);
#endif

// Writes the entries below target (an existing directory, native form)
// by the engine's rules; false with a message naming the entry.
bool OxpackWriteEntries(const uint8_t* container, uint32_t length, const std::vector<CFileInfo>& entries,
                        const std::string& target);

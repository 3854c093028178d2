// oxpack embed and build: a stub with a package resource.
#include <stdio.h>

#include "package/ox_package2_format.h"
#include "tools/oxpack/output_file.h"
#include "tools/oxpack/oxpack_commands.h"
#include "tools/oxpack/pe_resources.h"
#include "tools/oxpack/tool_platform.h"

namespace {

constexpr uint16_t kPackageType = 256;
constexpr uint16_t kPackageName = 170;

class MemorySource : public OxPeDataSource {
 public:
  explicit MemorySource(const std::string& bytes) : bytes_(bytes) {}
  bool Stream(OxPeOutput& out, std::string* error) override {
    if (!out.Write(bytes_.data(), bytes_.size())) {
      *error = "writing the installer failed (is the disk full?)";
      return false;
    }
    return true;
  }

 private:
  const std::string& bytes_;
};

class FileOutput : public OxPeOutput {
 public:
  explicit FileOutput(FILE* out) : out_(out) {}
  bool Write(const void* bytes, size_t length) override { return fwrite(bytes, 1, length, out_) == length; }
  bool Patch(uint64_t offset, const void* bytes, size_t length) override {
    long end = ftell(out_);
    return end >= 0 && fseek(out_, long(offset), SEEK_SET) == 0 && fwrite(bytes, 1, length, out_) == length &&
           fseek(out_, 0, SEEK_END) == 0;
  }

 private:
  FILE* out_;
};

}  // namespace

bool OxpackEmbedFile(const std::string& stub, const std::string& container, const std::string& out) {
  // The output replaces its file at the end: were it an input, that input
  // would be gone.
  for (const std::string& input : {stub, container}) {
    if (OxToolSameFile(input, out)) {
      OxpackError(out + ": the output is also an input (" + input + "); choose another --out");
      return false;
    }
  }
  std::string image;
  std::string package;
  if (!OxpackReadFile(stub, &image) || !OxpackReadFile(container, &package)) return false;
  // Only a container the engine can list goes in.
  std::vector<CFileInfo> entries;
  const uint8_t* packageBytes = reinterpret_cast<const uint8_t*>(package.data());
  if (OxIsPackage2(packageBytes, package.size())) {
    if (!OxpackCheckPackage2(container, packageBytes, package.size())) return false;
  } else if (OxpackTooLargeForPackage(package.size())) {
    OxpackError(container + ": too large for a package (4 GiB or more)");
    return false;
  } else if (!OxPackageLister(packageBytes, uint32_t(package.size()), OxToolNameDecoder(1252))
                  .ListAll(&entries)) {
    OxpackError(container + ": not a package container, or a damaged one");
    return false;
  }

  OxpackOutputFile file(out);
  if (!file.Open()) return false;
  MemorySource source(package);
  FileOutput output(file.Stream());
  bool droppedSignature = false;
  std::string error;
  bool written = OxPeEmbedResource(image, kPackageType, kPackageName, package.size(), source, output,
                                   &droppedSignature, &error);
  if (!file.Finish(written, stub + ": " + error)) return false;
  if (droppedSignature)
    OxpackWarning(stub + " was signed; the installer carries no signature: sign it again");
  return true;
}

int OxpackEmbed(const std::vector<std::string>& words) {
  OxpackOptions options(words, {"stub", "container", "out"}, "embed");
  if (!options.Ok()) return OXPACK_USAGE;
  if (!options.Has("stub") || !options.Has("container") || !options.Has("out") || !options.Plain().empty()) {
    OxpackError("embed: usage: oxpack embed --stub STUB.exe --container FILE --out SETUP.exe");
    return OXPACK_USAGE;
  }
  return OxpackEmbedFile(options.Get("stub"), options.Get("container"), options.Get("out")) ? OXPACK_OK
                                                                                            : OXPACK_FAILED;
}

int OxpackBuild(const std::vector<std::string>& words) {
  std::vector<std::string> names = kOxpackPackOptions;
  names.insert(names.end(), {"stub", "dir", "out"});
  std::vector<std::string> flags = kOxpackPackFlags;
  flags.insert(flags.end(), {"no-check", "werror"});
  OxpackOptions options(words, names, "build", flags);
  if (!options.Ok()) return OXPACK_USAGE;
  if (!options.Has("stub") || !options.Has("dir") || !options.Has("out") || !options.Plain().empty()) {
    OxpackError(
        "build: usage: oxpack build --stub STUB.exe --dir ROOT --out SETUP.exe "
        "[--format 1|2] [options] [--no-check] [--werror]");
    return OXPACK_USAGE;
  }
  OxpackPackSettings settings;
  if (!OxpackReadPackSettings(options, "build", &settings)) return OXPACK_USAGE;
  if (OxToolIsDirectory(options.Get("dir")) && !OxpackCheckBeforePacking(options, options.Get("dir")))
    return OXPACK_FAILED;
  std::string out = options.Get("out");
  if (OxToolSameFile(options.Get("stub"), out)) {
    OxpackError(out + ": the output is also the stub; choose another --out");
    return OXPACK_FAILED;
  }
  std::string container = out + ".package";
  container = OxToolTemporaryNameFor(container);
  bool ok = OxpackPackTree(options.Get("dir"), container, settings) &&
            OxpackEmbedFile(options.Get("stub"), container, out);
  OxToolRemove(container);
  return ok ? OXPACK_OK : OXPACK_FAILED;
}

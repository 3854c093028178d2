// Second-format extraction on Linux: the engine's target paths, each file
// written beside its target and renamed into place once its hash matched.
#ifndef _WIN32

#include <stdio.h>

#include "package/ox_package2_format.h"
#include "tools/oxpack/oxpack_commands.h"
#include "tools/oxpack/tool_platform.h"
#include "tools/oxpack/tool_text.h"

namespace {

class NativeSink : public OxPackage2Sink {
 public:
  explicit NativeSink(const std::string& target) : target_(target) {}
  ~NativeSink() override {
    if (out_) {
      fclose(out_);
      OxToolRemove(temporary_);
    }
  }

  bool Begin(size_t, const OxPackage2Entry& entry) override {
    path_ = OxpackNativePath(target_, entry.path);
    const std::string directory = entry.directory ? path_ : path_.substr(0, path_.rfind('/'));
    if (!OxpackMakeDirectories(directory)) {
      problem_ = directory + ": cannot create the directory";
      return false;
    }
    if (entry.directory) return true;
    temporary_ = OxToolTemporaryNameFor(path_);
    out_ = OxToolOpen(temporary_, "wb");
    if (!out_) problem_ = path_ + ": cannot write the file";
    return out_ != nullptr;
  }

  bool Write(const void* bytes, size_t length) override {
    if (fwrite(bytes, 1, length, out_) == length) return true;
    problem_ = path_ + ": cannot write the file";
    return false;
  }

  bool End(size_t, const OxPackage2Entry&, bool verified) override {
    const bool flushed = fflush(out_) == 0;
    const bool closed = fclose(out_) == 0;
    out_ = nullptr;
    if (!verified || !flushed || !closed || !OxToolRename(temporary_, path_)) {
      OxToolRemove(temporary_);
      if (verified) problem_ = path_ + ": cannot write the file";
      return false;
    }
    return true;
  }

  const std::string& Problem() const { return problem_; }

 private:
  std::string target_;
  std::string path_;
  std::string temporary_;
  std::string problem_;
  FILE* out_ = nullptr;
};

}  // namespace

bool OxpackWritePackage2(const std::string& path, OxPackage2Reader& reader, OxSha256& hasher,
                         const std::string& target) {
  NativeSink sink(target);
  OxPackage2Problem problem;
  OxPackage2Status status = reader.StreamAll(sink, hasher, &problem);
  if (status == OxPackage2Status::kOk) return true;
  std::string entry =
      problem.entry >= 0 ? OxUtf16ToUtf8(reader.Entries()[size_t(problem.entry)].path) + ": " : std::string();
  if (status == OxPackage2Status::kSinkFailed && !sink.Problem().empty())
    OxpackError(sink.Problem());
  else
    OxpackError(path + ": a damaged package: " + entry + OxDescribePackage2Problem(problem));
  return false;
}

#endif

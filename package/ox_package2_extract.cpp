#include "package/ox_package2_extract.h"

#include <windows.h>

#include "package/ox_mem_extract_files.h"
#include "package/ox_package.h"
#include "package/ox_sha256_system.h"
#include "support/ox_common.h"
#include "support/ox_create_directory_tree.h"

namespace {

// Writes are handed to the system in pieces of at most this size.
constexpr size_t kWritePiece = size_t(1) << 20;

std::wstring ParentDirectoryOf(const std::wstring& filePath) {
  return filePath.substr(0, filePath.rfind(L'\\') + 1);
}

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Every entry is hashed as it passes; the ones keep selects (every one when
// keep is null) are written below target.
class DirectorySink : public OxPackage2Sink {
 public:
  DirectorySink(const std::wstring& target, const std::vector<bool>* keep) : target_(target), keep_(keep) {}
  ~DirectorySink() override { Abandon(); }

  bool Begin(size_t index, const OxPackage2Entry& entry) override {
    if (keep_ && (index >= keep_->size() || !(*keep_)[index])) return true;
    const std::wstring path = target_ + OxWideFromPackageText(entry.path);
    const std::wstring directory = entry.directory ? path : ParentDirectoryOf(path);
    if (OxCreateDirectoryTree(directory.c_str()) != OX_OK) return false;
    if (entry.directory) return true;
    finalPath_ = path;
    // A name of our own beside the target; CREATE_NEW never takes over a
    // file that is there, an earlier entry's included.
    for (unsigned attempt = 0; attempt < 100 && file_ == INVALID_HANDLE_VALUE; ++attempt) {
      const std::string number = OxPackage2Number(attempt);
      temporary_ = path + L".~ox" + std::wstring(number.begin(), number.end());
      file_ = CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
      if (file_ == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
          GetLastError() != ERROR_ALREADY_EXISTS)
        break;
    }
    return file_ != INVALID_HANDLE_VALUE;
  }

  bool Write(const void* bytes, size_t length) override {
    if (file_ == INVALID_HANDLE_VALUE) return true;  // an entry that is only hashed
    const char* p = static_cast<const char*>(bytes);
    while (length > 0) {
      DWORD piece = DWORD(length < kWritePiece ? length : kWritePiece);
      DWORD written = 0;
      if (!WriteFile(file_, p, piece, &written, nullptr) || written != piece) return false;
      p += piece;
      length -= piece;
    }
    return true;
  }

  bool End(size_t, const OxPackage2Entry&, bool verified) override {
    if (file_ == INVALID_HANDLE_VALUE) return true;
    const bool closed = CloseHandle(file_) != FALSE;
    file_ = INVALID_HANDLE_VALUE;
    if (!verified || !closed) {
      DeleteFileW(temporary_.c_str());
      temporary_.clear();
      return false;
    }
    const bool moved =
        MoveFileExW(temporary_.c_str(), finalPath_.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    if (!moved) DeleteFileW(temporary_.c_str());
    temporary_.clear();
    return moved;
  }

 private:
  void Abandon() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    if (!temporary_.empty()) DeleteFileW(temporary_.c_str());
    temporary_.clear();
  }

  std::wstring target_;
  const std::vector<bool>* keep_;
  std::wstring finalPath_;
  std::wstring temporary_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

}  // namespace

uint32_t OxPackage2Result(OxPackage2Status status) {
  switch (status) {
    case OxPackage2Status::kOk:
      return OX_OK;
    case OxPackage2Status::kNoMemory:
      return OX_E_NO_MEMORY;
    case OxPackage2Status::kSinkFailed:
      return OX_E_FAIL;
    case OxPackage2Status::kDamaged:
    case OxPackage2Status::kTooLarge:
      break;
  }
  return OX_E_INVALID_DATA;
}

namespace {

uint32_t Record(OxPackage2Failure* failure, const OxPackage2Reader& reader,
                const OxPackage2Problem& problem) {
  failure->status = problem.status;
  failure->what = OxDescribePackage2Problem(problem);
  if (problem.entry >= 0 && size_t(problem.entry) < reader.Entries().size())
    failure->entryPath = OxWideFromPackageText(reader.Entries()[size_t(problem.entry)].path);
  return OxPackage2Result(problem.status);
}

uint32_t RefuseTarget(OxPackage2Failure* failure) {
  failure->status = OxPackage2Status::kSinkFailed;
  failure->what = "the target is not an absolute directory path";
  return OX_E_INVALID_ARG;
}

}  // namespace

bool OxIsPackage2Container(const uint8_t* bytes, uint64_t length) { return OxIsPackage2(bytes, length); }

uint32_t OxExtractPackage2(const uint8_t* bytes, uint64_t length, const std::wstring& targetDirectory,
                           OxPackage2Failure* failure) {
  OxPackage2Failure ignored;
  if (!failure) failure = &ignored;
  *failure = OxPackage2Failure();
  if (!OxIsExtractionTarget(targetDirectory)) return RefuseTarget(failure);
  OxSystemSha256 hasher;
  OxPackage2Reader reader;
  OxPackage2Problem problem;
  if (reader.Open(bytes, length, hasher, &problem) != OxPackage2Status::kOk)
    return Record(failure, reader, problem);
  for (size_t i = 0; i < reader.Entries().size(); ++i) {
    const OxPackage2Entry& entry = reader.Entries()[i];
    if (!entry.safeNames || !OxIsSafeEntryPath(entry.path)) {
      problem.status = OxPackage2Status::kDamaged;
      problem.what = "a name on its path is not a plain Windows file name";
      problem.entry = int64_t(i);
      return Record(failure, reader, problem);
    }
  }
  return OxWritePackage2Entries(reader, hasher, targetDirectory, nullptr, failure);
}

uint32_t OxWritePackage2Entries(OxPackage2Reader& reader, OxSha256& hasher,
                                const std::wstring& targetDirectory, const std::vector<bool>* keep,
                                OxPackage2Failure* failure) {
  OxPackage2Failure ignored;
  if (!failure) failure = &ignored;
  *failure = OxPackage2Failure();
  if (!OxIsExtractionTarget(targetDirectory)) return RefuseTarget(failure);
  DirectorySink sink(targetDirectory, keep);
  OxPackage2Problem problem;
  if (reader.StreamAll(sink, hasher, &problem) != OxPackage2Status::kOk)
    return Record(failure, reader, problem);
  return OX_OK;
}

std::wstring OxDescribePackage2Failure(const OxPackage2Failure& failure) {
  std::wstring text;
  if (!failure.entryPath.empty()) text = failure.entryPath + L": ";
  text += Widen(failure.what);
  switch (failure.status) {
    case OxPackage2Status::kDamaged:
      text += L"; the package is damaged: download it again";
      break;
    case OxPackage2Status::kTooLarge:
      text += L"; the package is too large for this system";
      break;
    case OxPackage2Status::kNoMemory:
      text += L"; not enough memory to unpack the package";
      break;
    case OxPackage2Status::kSinkFailed:
      text += L" (is the disk full?)";
      break;
    case OxPackage2Status::kOk:
      break;
  }
  return text;
}

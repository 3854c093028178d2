// The engine's own tree helpers against the plain calls they stand for, on
// the same tree: the copy of the File action and the delete of the clean-up.
// They ask more of the file system than the plain loop does (attributes
// reset, existence and kind checked, protected folders refused), and under
// Wine each question is a server round trip or a file open.
//   bench_helpers WORK_DIR [COUNT]
// Prints "helpers_<what>_ms N ms" and the helper-over-plain ratios.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "actions/fs/ox_fs.h"
#include "support/ox_common.h"

namespace {

// RelativeName and each loop over the folders share this number, so every file lands in a folder
// that has been made. With 250 files the folders are d000 to d002, and the last holds files 200 to
// 249.
const int kPerDirectory = 100;

// Ticks since from, times 1000, over ticks per second. The counter is read before the frequency,
// so that the second query is not part of the measured time.
double Ms(const LARGE_INTEGER& from) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return (now.QuadPart - from.QuadPart) * 1000.0 / frequency.QuadPart;
}

LARGE_INTEGER Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now;
}

// File 250 gives d002\f00250.bin. The folder part must keep the format DirectoryName uses, or the
// files would point into folders that do not exist.
std::wstring RelativeName(int i) {
  wchar_t name[40];
  std::swprintf(name, 40, L"d%03d\\f%05d.bin", i / kPerDirectory, i);
  return name;
}

std::wstring DirectoryName(int d) {
  wchar_t name[16];
  std::swprintf(name, 16, L"d%03d\\", d);
  return name;
}

// The results of CreateDirectoryW are ignored because a folder left from an earlier run is fine;
// one that is really missing shows up as a failed CreateFileW. CREATE_ALWAYS likewise replaces
// leftover files.
bool MakeTree(const std::wstring& root, int count) {
  const std::vector<char> bytes(10240, 'x');
  CreateDirectoryW(root.c_str(), nullptr);
  // Rounds up: 200 files need two folders, 201 need three.
  for (int d = 0; d * kPerDirectory < count; ++d)
    CreateDirectoryW((root + DirectoryName(d)).c_str(), nullptr);
  for (int i = 0; i < count; ++i) {
    HANDLE file =
        CreateFileW((root + RelativeName(i)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // Closed before the result is tested, so a failed write leaves no open handle.
    CloseHandle(file);
    if (!ok) return false;
  }
  return true;
}

// Computes the names instead of listing the source, so only files numbered below count are copied.
// Folders come first, since CopyFileW does not create them.
bool PlainCopy(const std::wstring& from, const std::wstring& to, int count) {
  CreateDirectoryW(to.c_str(), nullptr);
  for (int d = 0; d * kPerDirectory < count; ++d) CreateDirectoryW((to + DirectoryName(d)).c_str(), nullptr);
  for (int i = 0; i < count; ++i)
    if (!CopyFileW((from + RelativeName(i)).c_str(), (to + RelativeName(i)).c_str(), FALSE)) return false;
  return true;
}

// Files, then their folders, then the root: RemoveDirectoryW takes only an empty folder.
void PlainDelete(const std::wstring& root, int count) {
  for (int i = 0; i < count; ++i) DeleteFileW((root + RelativeName(i)).c_str());
  for (int d = 0; d * kPerDirectory < count; ++d) RemoveDirectoryW((root + DirectoryName(d)).c_str());
  RemoveDirectoryW(root.c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_helpers WORK_DIR [COUNT]\n");
    return 2;
  }
  // _wtoi gives 0 for text that is no number, which the check below turns away.
  const int count = argc > 2 ? _wtoi(argv[2]) : 2000;
  if (count <= 0) {
    std::fprintf(stderr, "bench_helpers: COUNT must be positive\n");
    return 2;
  }
  OxCommonInit();
  std::wstring work = argv[1];
  if (work.back() != L'\\') work += L'\\';
  CreateDirectoryW(work.c_str(), nullptr);
  const std::wstring source = work + L"source\\", plain = work + L"plain\\", helper = work + L"helper\\";
  if (!MakeTree(source, count)) {
    std::fprintf(stderr, "bench_helpers: could not make the tree in %ls\n", source.c_str());
    return 1;
  }

  // Best of three rounds of each: the machine is shared, and the best round
  // is the one least disturbed.
  double plainCopy = 1e30, helperCopy = 1e30, plainDelete = 1e30, helperDelete = 1e30;
  // Each round deletes both copies again, so that the next does not copy over existing files.
  for (int round = 0; round < 3; ++round) {
    LARGE_INTEGER start = Now();
    if (!PlainCopy(source, plain, count)) {
      std::fprintf(stderr, "bench_helpers: the plain copy failed\n");
      return 1;
    }
    plainCopy = std::min(plainCopy, Ms(start));

    // Made before the clock starts, so it does not count towards the helper's time.
    CreateDirectoryW(helper.c_str(), nullptr);
    start = Now();
    const uint32_t copied = OxCopyDirectoryTree(source.c_str(), helper.c_str(), nullptr);
    helperCopy = std::min(helperCopy, Ms(start));
    if (copied != 0) {
      std::fprintf(stderr, "bench_helpers: OxCopyDirectoryTree answered 0x%08X\n", copied);
      return 1;
    }

    start = Now();
    PlainDelete(plain, count);
    plainDelete = std::min(plainDelete, Ms(start));

    start = Now();
    const uint32_t deleted = OxDeleteDirectoryTree(helper.c_str(), nullptr);
    helperDelete = std::min(helperDelete, Ms(start));
    // An answer of 0 is not enough: a root that still exists means the timed delete was
    // incomplete. The message can then show 0x00000000.
    if (deleted != 0 || GetFileAttributesW(helper.c_str()) != INVALID_FILE_ATTRIBUTES) {
      std::fprintf(stderr, "bench_helpers: OxDeleteDirectoryTree answered 0x%08X\n", deleted);
      return 1;
    }
  }

  const int checks = 20;
  // The mean of 20 calls: 10 ms in all would print as 0.50.
  const LARGE_INTEGER start = Now();
  for (int i = 0; i < checks; ++i) OxIsProtectedFolder(source.c_str());
  const double protectedCheck = Ms(start) / checks;

  std::printf("helpers_plain_copy_tree_ms %.1f ms(%d_files_of_10kb,best_of_3)\n", plainCopy, count);
  std::printf("helpers_OxCopyDirectoryTree_ms %.1f ms\n", helperCopy);
  // Below 1 the helper is the slower one: 200 ms plain against 250 ms gives 0.80.
  std::printf("helpers_copy_ratio %.2f ratio(plain/helper)\n", plainCopy / helperCopy);
  std::printf("helpers_plain_delete_tree_ms %.1f ms\n", plainDelete);
  std::printf("helpers_OxDeleteDirectoryTree_ms %.1f ms\n", helperDelete);
  std::printf("helpers_delete_ratio %.2f ratio(plain/helper)\n", plainDelete / helperDelete);
  std::printf("helpers_OxIsProtectedFolder_ms %.2f ms(one_call)\n", protectedCheck);

  PlainDelete(source, count);
  // Stays in place if it holds anything besides the bench's own trees.
  RemoveDirectoryW(work.c_str());
  OxCommonUninit();
  return 0;
}

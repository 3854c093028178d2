// What one file-system call costs here, so that the engine's per-file time
// can be read as a count of calls: the engine's tree copy and tree delete ask
// about each file several times before they act on it.
//   bench_calls WORK_DIR [COUNT]
// Makes COUNT files of 10 KB in WORK_DIR, times each call over all of them and
// prints "call_<name>_us N us" (the mean per call), then removes them.
#include <windows.h>
#include <shlwapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Clock {
  LARGE_INTEGER frequency, start;
  Clock() {
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
  }
  double Microseconds() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (now.QuadPart - start.QuadPart) * 1e6 / frequency.QuadPart;
  }
};

bool WriteSmallFile(const std::wstring& path, const std::vector<char>& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  return CloseHandle(file) && ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_calls WORK_DIR [COUNT]\n");
    return 2;
  }
  std::wstring dir = argv[1];
  if (dir.back() != L'\\') dir += L'\\';
  const int count = argc > 2 ? _wtoi(argv[2]) : 2000;
  if (count <= 0) {
    std::fprintf(stderr, "bench_calls: COUNT must be positive\n");
    return 2;
  }
  CreateDirectoryW(dir.c_str(), nullptr);
  std::wstring copies = dir + L"copies\\";
  CreateDirectoryW(copies.c_str(), nullptr);
  std::vector<std::wstring> names, targets;
  for (int i = 0; i < count; ++i) {
    wchar_t name[32];
    std::swprintf(name, 32, L"f%05d.bin", i);
    names.push_back(dir + name);
    targets.push_back(copies + name);
  }
  const std::vector<char> bytes(10240, 'x');

  auto report = [&](const char* what, double us) { std::printf("call_%s_us %.1f us\n", what, us / count); };
  {
    Clock c;
    for (const auto& n : names)
      if (!WriteSmallFile(n, bytes)) {
        std::fprintf(stderr, "bench_calls: could not write %ls\n", n.c_str());
        return 1;
      }
    report("create_write_close_10kb", c.Microseconds());
  }
  {
    Clock c;
    for (const auto& n : names) GetFileAttributesW(n.c_str());
    report("GetFileAttributesW", c.Microseconds());
  }
  {
    Clock c;
    for (const auto& n : names) PathFileExistsW(n.c_str());
    report("PathFileExistsW", c.Microseconds());
  }
  {
    Clock c;
    for (const auto& n : names) SetFileAttributesW(n.c_str(), FILE_ATTRIBUTE_NORMAL);
    report("SetFileAttributesW", c.Microseconds());
  }
  {
    Clock c;
    for (const auto& n : targets) GetFileAttributesW(n.c_str());
    report("GetFileAttributesW_missing", c.Microseconds());
  }
  {
    Clock c;
    for (int i = 0; i < count; ++i)
      if (!CopyFileW(names[i].c_str(), targets[i].c_str(), FALSE)) {
        std::fprintf(stderr, "bench_calls: could not copy %ls\n", names[i].c_str());
        return 1;
      }
    report("CopyFileW_10kb", c.Microseconds());
  }
  {
    Clock c;
    for (const auto& n : targets) DeleteFileW(n.c_str());
    report("DeleteFileW", c.Microseconds());
  }
  {
    Clock c;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir + L"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      while (FindNextFileW(find, &data)) {
      }
      FindClose(find);
    }
    report("FindNextFileW", c.Microseconds());
  }
  for (const auto& n : names) DeleteFileW(n.c_str());
  RemoveDirectoryW(copies.c_str());
  RemoveDirectoryW(dir.c_str());
  return 0;
}

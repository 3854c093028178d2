// The floor for an install that writes every byte once: each file of a source
// tree is read whole and written into the destination tree with one WriteFile,
// folders made as the walk meets them. No work directory, no second copy.
//   bench_floor SOURCE_DIR DEST_DIR
// Prints "elapsed_ms N" (inside the process; the benchmark times the whole
// process from outside, as it does the installers).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool CopyOnce(const std::wstring& from, const std::wstring& to, std::vector<char>* buffer) {
  HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  GetFileSizeEx(in, &size);
  buffer->resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  bool ok = buffer->empty() || (ReadFile(in, buffer->data(), static_cast<DWORD>(buffer->size()), &got, nullptr) &&
                                got == buffer->size());
  CloseHandle(in);
  if (!ok) return false;
  HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  ok = buffer->empty() ||
       (WriteFile(out, buffer->data(), static_cast<DWORD>(buffer->size()), &written, nullptr) && written == buffer->size());
  return CloseHandle(out) && ok;
}

bool CopyTree(const std::wstring& from, const std::wstring& to, std::vector<char>* buffer) {
  CreateDirectoryW(to.c_str(), nullptr);
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((from + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ok = CopyTree(from + name + L"\\", to + name + L"\\", buffer);
    else
      ok = CopyOnce(from + name, to + name, buffer);
  } while (ok && FindNextFileW(find, &data));
  FindClose(find);
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_floor SOURCE_DIR DEST_DIR\n");
    return 2;
  }
  std::wstring source = argv[1], dest = argv[2];
  if (source.back() != L'\\') source += L'\\';
  if (dest.back() != L'\\') dest += L'\\';
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  std::vector<char> buffer;
  if (!CopyTree(source, dest, &buffer)) {
    std::fprintf(stderr, "bench_floor: the copy failed (error %lu)\n", GetLastError());
    return 1;
  }
  QueryPerformanceCounter(&end);
  std::printf("elapsed_ms %.1f\n", (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart);
  return 0;
}

// The floor for an install that writes every byte once: each file of a source
// tree is read whole and written into the destination tree with one WriteFile
// (files above 64 MB in pieces of 64 MB), folders made as the walk meets
// them. No work directory, no second copy.
//   bench_floor SOURCE_DIR DEST_DIR
// Prints "elapsed_ms N" (inside the process; the benchmark times the whole
// process from outside, as it does the installers).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Files up to this size are read and written whole; a larger one (which a
// 32-bit process could not hold at once) goes in pieces of this size.
constexpr DWORD kPiece = 64u << 20;

bool CopyOnce(const std::wstring& from, const std::wstring& to, std::vector<char>* buffer) {
  HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  GetFileSizeEx(in, &size);
  HANDLE out =
      CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    CloseHandle(in);
    return false;
  }
  bool ok = true;
  for (LONGLONG left = size.QuadPart; ok && left > 0;) {
    const DWORD piece = left > kPiece ? kPiece : static_cast<DWORD>(left);
    buffer->resize(piece);
    DWORD got = 0, written = 0;
    ok = ReadFile(in, buffer->data(), piece, &got, nullptr) && got == piece &&
         WriteFile(out, buffer->data(), piece, &written, nullptr) && written == piece;
    left -= piece;
  }
  CloseHandle(in);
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

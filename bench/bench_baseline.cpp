// The platform's own floor for an install: the same bytes written twice, as
// the engine does (extract into a work directory, then copy into place), with
// nothing but WriteFile and CopyFileW, then the work directory removed.
//   bench_baseline SOURCE_DIR WORK_DIR DEST_DIR [--once]
// --once writes the files once (the floor for extraction alone) and leaves
// the removal out of the time.
// Prints "elapsed_ms N" and its parts: "write_ms", "copy_ms", "remove_ms".
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Entry {
  std::wstring relative;
  bool directory;
};

void ListTree(const std::wstring& root, const std::wstring& relative, std::vector<Entry>* out) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((root + relative + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out->push_back({relative + name + L"\\", true});
      ListTree(root, relative + name + L"\\", out);
    } else {
      out->push_back({relative + name, false});
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

bool ReadWhole(const std::wstring& path, std::vector<char>* bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  GetFileSizeEx(file, &size);
  bytes->resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  bool ok =
      bytes->empty() || (ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &got, nullptr) &&
                         got == bytes->size());
  CloseHandle(file);
  return ok;
}

// Written in 16 KB chunks, as the engine's extraction writes.
bool WriteWhole(const std::wstring& path, const std::vector<char>& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(bytes.size() - done < 16384 ? bytes.size() - done : 16384);
    DWORD written = 0;
    ok = WriteFile(file, bytes.data() + done, chunk, &written, nullptr) && written == chunk;
    done += chunk;
  }
  return CloseHandle(file) && ok;
}

void RemoveTree(const std::wstring& root, const std::vector<Entry>& entries) {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    std::wstring path = root + it->relative;
    if (it->directory)
      RemoveDirectoryW(path.c_str());
    else
      DeleteFileW(path.c_str());
  }
  RemoveDirectoryW(root.c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_baseline SOURCE_DIR WORK_DIR DEST_DIR [--once]\n");
    return 2;
  }
  std::wstring source = argv[1], work = argv[2], dest = argv[3];
  const bool once = argc > 4 && std::wstring(argv[4]) == L"--once";
  for (std::wstring* dir : {&source, &work, &dest})
    if (dir->back() != L'\\') *dir += L'\\';
  std::vector<Entry> entries;
  ListTree(source, L"", &entries);

  LARGE_INTEGER frequency, start, written, copied, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  CreateDirectoryW(work.c_str(), nullptr);
  std::vector<char> bytes;
  for (const Entry& e : entries) {
    if (e.directory) {
      CreateDirectoryW((work + e.relative).c_str(), nullptr);
    } else if (!ReadWhole(source + e.relative, &bytes) || !WriteWhole(work + e.relative, bytes)) {
      std::fprintf(stderr, "bench_baseline: could not write %ls\n", e.relative.c_str());
      return 1;
    }
  }
  QueryPerformanceCounter(&written);
  copied = written;
  if (!once) {
    CreateDirectoryW(dest.c_str(), nullptr);
    for (const Entry& e : entries) {
      if (e.directory) {
        CreateDirectoryW((dest + e.relative).c_str(), nullptr);
      } else if (!CopyFileW((work + e.relative).c_str(), (dest + e.relative).c_str(), FALSE)) {
        std::fprintf(stderr, "bench_baseline: could not copy %ls\n", e.relative.c_str());
        return 1;
      }
    }
  }
  if (!once) QueryPerformanceCounter(&copied);
  // The engine's extraction alone leaves its files in place, so the floor for
  // it stops the clock before the removal; the whole-install floor removes its
  // work directory, as the engine's clean-up does.
  if (!once) RemoveTree(work, entries);
  QueryPerformanceCounter(&end);
  if (once) RemoveTree(work, entries);
  auto ms = [&](const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    return (to.QuadPart - from.QuadPart) * 1000.0 / frequency.QuadPart;
  };
  std::printf("elapsed_ms %.1f\nwrite_ms %.1f\ncopy_ms %.1f\nremove_ms %.1f\n", ms(start, end),
              ms(start, written), ms(written, copied), once ? 0.0 : ms(copied, end));
  return 0;
}

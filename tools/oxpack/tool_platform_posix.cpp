// The packer on Linux: iconv for code pages other than 1252, POSIX files.
#ifndef _WIN32

#include "tools/oxpack/tool_platform.h"

#include <time.h>

#include "package/ox_sha256_openssl.h"

#include <dirent.h>
#include <errno.h>
#include <iconv.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdlib.h>

#include <algorithm>

namespace {

// Windows 1252 between 0x80 and 0x9F; the five holes map to themselves, as
// MultiByteToWideChar does.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes outside 0x80 to 0x9F equal their Unicode value, so only 32 need the table: 0x80 becomes
// 0x20AC, while 0xE9 stays 0x00E9. Each byte has a result, which is why decoding 1252 cannot fail.
char16_t Cp1252ToUnit(uint8_t byte) {
  return (byte >= 0x80 && byte < 0xA0) ? kCp1252High[byte - 0x80] : char16_t(byte);
}

// The inverse of Cp1252ToUnit. Units 0x80 to 0x9F are kept out of the direct range and must be
// found in the table: 0x20AC sits at index 0 and gives 0x80, 0x0081 gives 0x81, but 0x0080 is not
// there and is refused. Surrogates are refused as well, so no character beyond 0xFFFF passes.
bool UnitToCp1252(char16_t unit, uint8_t* byte) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
    *byte = uint8_t(unit);
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] == unit) {
      *byte = uint8_t(0x80 + i);
      return true;
    }
  }
  return false;
}

std::string IconvName(uint32_t codePage) {
  if (codePage == 65001) return "UTF-8";
  return "CP" + std::to_string(codePage);
}

// Converts all of in; false on any byte or character the other side lacks.
bool Iconv(const std::string& to, const std::string& from, const std::string& in, std::string* out) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == iconv_t(-1)) return false;
  out->clear();
  // Four output bytes for each input byte, plus a little for shift sequences. The conversion is
  // done in one call, so a buffer that proved too small would count as a failure, not as a reason
  // to go on.
  std::string buffer(in.size() * 4 + 16, '\0');
  char* source = const_cast<char*>(in.data());
  size_t sourceLeft = in.size();
  char* target = &buffer[0];
  size_t targetLeft = buffer.size();
  // The second call, with no source, writes whatever a stateful encoding needs to return to its
  // initial shift state. Without it the end of such text could be missing.
  bool ok = iconv(cd, &source, &sourceLeft, &target, &targetLeft) != size_t(-1) &&
            iconv(cd, nullptr, nullptr, &target, &targetLeft) != size_t(-1);
  iconv_close(cd);
  if (!ok || sourceLeft != 0) return false;
  out->assign(buffer.data(), buffer.size() - targetLeft);
  return true;
}

// Writes the low byte first whatever the host's byte order, to match the "UTF-16LE" name given to
// iconv: 0x20AC becomes AC 20. No byte order mark is added.
std::string Utf16Bytes(const std::u16string& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes.push_back(char(unit & 0xFF));
    bytes.push_back(char(unit >> 8));
  }
  return bytes;
}

}  // namespace

void OxToolProtectProcess() {}

std::vector<std::string> OxToolArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

uint32_t OxToolDefaultCodePage() { return 1252; }

bool OxToolCodePageKnown(uint32_t codePage) {
  if (codePage == 1252) return true;
  // Opening a converter is the whole test; no text is converted. 1252 is answered before this
  // because its table is built in.
  iconv_t cd = iconv_open("UTF-16LE", IconvName(codePage).c_str());
  if (cd == iconv_t(-1)) return false;
  iconv_close(cd);
  return true;
}

bool OxToolDecode(uint32_t codePage, const uint8_t* bytes, uint32_t length, std::u16string* text) {
  text->clear();
  if (codePage == 1252) {
    for (uint32_t i = 0; i < length; ++i) text->push_back(Cp1252ToUnit(bytes[i]));
    return true;
  }
  std::string units;
  // text was cleared above, so a failed conversion leaves it empty and not half filled.
  if (!Iconv("UTF-16LE", IconvName(codePage), std::string(reinterpret_cast<const char*>(bytes), length),
             &units))
    return false;
  // Joins two bytes into one unit, low byte first: AC 20 gives 0x20AC. The casts to uint8_t matter
  // where char is signed, since a sign-extended AC would set the upper bits of the unit.
  for (size_t i = 0; i + 1 < units.size(); i += 2)
    text->push_back(char16_t(uint8_t(units[i]) | uint8_t(units[i + 1]) << 8));
  return true;
}

bool OxToolEncode(uint32_t codePage, const std::u16string& text, std::string* bytes) {
  bytes->clear();
  if (codePage == 1252) {
    for (char16_t unit : text) {
      uint8_t byte;
      if (!UnitToCp1252(unit, &byte)) return false;
      bytes->push_back(char(byte));
    }
    return true;
  }
  if (!Iconv(IconvName(codePage), "UTF-16LE", Utf16Bytes(text), bytes)) return false;
  // iconv may report success after replacing a character, returning a count that Iconv does not
  // treat as failure. Only the comparison with the original text catches that. The 1252 branch
  // needs no such step, because its table search is exact.
  std::u16string back;
  return OxToolDecode(codePage, reinterpret_cast<const uint8_t*>(bytes->data()), uint32_t(bytes->size()),
                      &back) &&
         back == text;
}

char OxToolSeparator() { return '/'; }

FILE* OxToolOpen(const std::string& path, const char* mode) { return fopen(path.c_str(), mode); }

bool OxToolFileSize(const std::string& path, uint64_t* size) {
  struct stat info;
  // stat follows links, so a link to a regular file gives the size of its target. Directories,
  // devices and missing paths return false and leave *size untouched.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *size = uint64_t(info.st_size);
  return true;
}

// Device and inode together identify a file, so different spellings, hard links and symbolic links
// to it all compare equal. If either path does not exist the answer is false.
bool OxToolSameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

std::string OxToolAbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  // With a null buffer getcwd allocates the result, which is freed below. If it fails, the path
  // comes back as given, still relative. Parts such as ".." are not resolved here; OxToolRealPath
  // does that.
  char* here = getcwd(nullptr, 0);
  std::string absolute = here ? std::string(here) + "/" + path : path;
  free(here);
  return absolute;
}

bool OxToolIsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool OxToolMakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  // EEXIST is also reported when a plain file has the name, hence the second test. Missing parents
  // are not created.
  return errno == EEXIST && OxToolIsDirectory(path);
}

bool OxToolRename(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

// The result is ignored, so removing a file that is not there passes silently.
void OxToolRemove(const std::string& path) { unlink(path.c_str()); }

// Staying in the same directory keeps the later rename within one file system, where rename can
// replace the target in one step. The process id keeps two running packers apart: "a.bin" becomes
// "a.bin.oxpack-123.tmp" in process 123.
std::string OxToolTemporaryNameFor(const std::string& path) {
  return path + ".oxpack-" + std::to_string(getpid()) + ".tmp";
}

bool OxToolReadDirectory(const std::string& path, std::vector<OxToolDirectoryItem>* items,
                         std::string* error) {
  DIR* dir = opendir(path.c_str());
  if (!dir) {
    *error = path + ": cannot read the directory: " + strerror(errno);
    return false;
  }
  items->clear();
  errno = 0;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    OxToolDirectoryItem item;
    item.name = name;
    struct stat info;
    struct stat own;
    // lstat describes the entry itself and stat below describes what it points to. Both are
    // needed, as link and kind are separate answers.
    item.link = lstat((path + "/" + name).c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    // Links are followed: the package stores what they point to (the
    // packer refuses those that lead outside the tree).
    if (stat((path + "/" + name).c_str(), &info) != 0) {
      *error = path + "/" + name + ": " + strerror(errno);
      // One entry that cannot be followed, such as a dangling link, fails the whole listing. The
      // error text is built before closedir, which may change errno. Items read so far stay in the
      // vector, so callers must go by the return value.
      closedir(dir);
      return false;
    }
    if (S_ISDIR(info.st_mode)) {
      item.kind = OxToolDirectoryItem::kDirectory;
    } else if (S_ISREG(info.st_mode)) {
      item.kind = OxToolDirectoryItem::kFile;
      item.size = uint64_t(info.st_size);
    }
    // Sockets, pipes and devices matched neither test and are listed as kOther with size 0. The
    // order is the one the system returns; nothing is sorted here.
    items->push_back(item);
  }
  closedir(dir);
  return true;
}

std::string OxToolRealPath(const std::string& path) {
  // realpath allocates the result when given no buffer, so it is copied and freed.
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return std::string();
  std::string result = resolved;
  free(resolved);
  return result;
}

bool OxToolIsLink(const std::string& path) {
  struct stat own;
  return lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
}

void OxToolPrint(const std::string& text) { fwrite(text.data(), 1, text.size(), stdout); }

#endif

std::unique_ptr<OxSha256> OxToolNewSha256() { return std::unique_ptr<OxSha256>(new OxOpensslSha256()); }

bool OxToolErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

// The monotonic clock is not moved by changes to the system time. Only the difference between two
// calls has a meaning.
double OxToolSeconds() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// oxpack pack: a folder into a package container.
#include <stdio.h>

#include <algorithm>

#include "package/ox_package2_writer.h"
#include "package/ox_package_writer.h"
#include "tools/oxpack/output_file.h"
#include "tools/oxpack/oxpack_commands.h"
#include "tools/oxpack/tool_platform.h"
#include "tools/oxpack/tool_text.h"

namespace {

// The engine extracts below "<temporary folder>\OxKeyPackage_XXXXXXXX\" in
// paths of at most 259 units. A typical temporary folder
// (C:\Users\<name>\AppData\Local\Temp\) leaves about 180 units for the
// package's own path; even the shortest one ("C:\") leaves 234.
constexpr size_t kWarnPathUnits = 180;
// 3 units for "C:\" and 22 for "OxKeyPackage_XXXXXXXX\" leave 259 - 25 = 234. A path of 234 units
// is still accepted, one of 235 is refused.
constexpr size_t kMostPathUnits = 259 - (3 + 22);

// Keeps the UTF-16 name beside the item, because item.name may hold code page bytes while sorting
// and the search for duplicates need one common form.
struct Scanned {
  std::u16string name;
  OxPackItem item;
};

// Folds A to Z only; units outside ASCII are compared as they are.
char16_t FoldAscii(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') ? char16_t(unit - u'A' + u'a') : unit;
}

// Name order ignoring letter case; names that differ only in case are kept
// apart by their plain order, so the result never depends on the file system.
int CompareIgnoringCase(const std::u16string& a, const std::u16string& b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    char16_t x = FoldAscii(a[i]), y = FoldAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // When one name is the beginning of the other, the shorter comes first: "app" before "app.exe".
  // 0 means equal apart from ASCII letter case.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool IsAscii(const std::u16string& text) {
  for (char16_t unit : text)
    if (unit >= 0x80) return false;
  return true;
}

// Walks the tree once, depth first, and builds the items the package writers take. The counters
// and the first paths found are shared by all levels of the recursion, so WarnAboutNames has to be
// called after the outermost Scan has returned.
class TreeScanner {
 public:
  // codePage 0: names as UTF-8 (the second format).
  TreeScanner(uint32_t codePage, const std::string& output, const std::string& rootReal)
      : codePage_(codePage), output_(output), rootReal_(rootReal) {}

  // parentUnits: the length of the directory's path from the package root
  // in UTF-16 units (0 at the root).
  bool Scan(const std::string& path, uint32_t depth, std::vector<OxPackItem>* items, size_t parentUnits = 0) {
    // Also the end of a loop: a directory link to one of its own parents inside the tree passes
    // the test for links that lead out, and only this limit stops the recursion.
    if (depth > OX_PACKAGE_MAX_DEPTH) {
      OxpackError(path + ": directories are nested more than " + std::to_string(OX_PACKAGE_MAX_DEPTH) +
                  " deep (a link loop?)");
      return false;
    }
    std::vector<OxToolDirectoryItem> found;
    std::string error;
    if (!OxToolReadDirectory(path, &found, &error)) {
      OxpackError(error);
      return false;
    }
    std::vector<Scanned> scanned;
    for (const OxToolDirectoryItem& entry : found) {
      std::string full = path + OxToolSeparator() + entry.name;
      // An earlier run's output inside the tree is not part of the product.
      if (entry.kind == OxToolDirectoryItem::kFile && OxToolSameFile(full, output_)) {
        OxpackWarning(full + " is the output file; it is not packed");
        continue;
      }
      // A link is packed as what it names only when that lies in the
      // tree: one that leads out would put files into the package that
      // nobody chose by choosing --dir. Every entry is resolved, not
      // only those that say they are links: Wine shows a Unix symbolic
      // link to a Windows program as the file it names.
      {
        const std::string target = OxToolRealPath(full);
        if (target.empty()) {
          OxpackError(full + ": a link that leads nowhere");
          return false;
        }
        if (!OxpackPathInside(target, rootReal_)) {
          OxpackError(full + ": a link to " + target +
                      ", outside the tree being packed; copy what it names into the tree");
          return false;
        }
      }
      Scanned one;
      // The name tests, the length count and the sort below all work on this UTF-16 form.
      if (!OxUtf8ToUtf16(entry.name, &one.name)) {
        OxpackError(full + ": the name is not valid UTF-8");
        return false;
      }
      // Refused here rather than by the engine at install time.
      if (!OxIsSafeEntryName(one.name)) {
        OxpackError(full +
                    ": the name cannot be a Windows file name "
                    "(a reserved device name, a forbidden character, or a dot or "
                    "blank at its end)");
        return false;
      }
      // For format 2 the bytes from the directory listing are kept, as the conversion above has
      // already shown them to be valid UTF-8.
      if (codePage_ == 0) {
        one.item.name = entry.name;
      } else if (!OxToolEncode(codePage_, one.name, &one.item.name)) {
        OxpackError(full + ": the name cannot be written exactly in code page " + std::to_string(codePage_) +
                    " (choose another with --codepage)");
        return false;
      }
      if (!IsAscii(one.name)) {
        ++nonAscii_;
        if (firstNonAscii_.empty()) firstNonAscii_ = full;
      }
      // The separator counts only below the root: for PackageFiles/SetupScript.xml that is 12 + 1
      // + 15 = 28 units.
      const size_t units = parentUnits + (parentUnits ? 1 : 0) + one.name.size();
      if (units > kMostPathUnits) {
        OxpackError(full + ": its path in the package is " + std::to_string(units) +
                    " units long; below any temporary folder it would pass the 259 units "
                    "a Windows path may have");
        return false;
      }
      // deep_ goes up only for a path over the limit, and the path is remembered when the count
      // reaches 1. Directories count as well as files, and the first one is first in listing
      // order, not in sorted order.
      if (units > kWarnPathUnits && ++deep_ == 1) firstDeep_ = full;
      // FileContent::Copy opens source and names display in its errors; here both are the same
      // path.
      one.item.source = full;
      one.item.display = full;
      if (entry.kind == OxToolDirectoryItem::kDirectory) {
        one.item.directory = true;
        // The subtree is completed before the directory itself is moved into scanned, so the
        // pointer to its children stays valid during the recursion.
        if (!Scan(full, depth + 1, &one.item.children, units)) return false;
      } else if (entry.kind == OxToolDirectoryItem::kFile) {
        // The size at the time of the scan; FileContent::Copy later holds the file to exactly this
        // number of bytes.
        one.item.size = entry.size;
      } else {
        OxpackError(full + ": neither a file nor a directory");
        return false;
      }
      scanned.push_back(std::move(one));
    }
    std::sort(scanned.begin(), scanned.end(), [](const Scanned& a, const Scanned& b) {
      int order = CompareIgnoringCase(a.name, b.name);
      return order != 0 ? order < 0 : a.name < b.name;
    });
    // Sorting has put names that are equal apart from case next to each other, so comparing
    // neighbours finds every such pair. "Readme" and "readme" from a case-sensitive file system
    // are refused here.
    for (size_t i = 1; i < scanned.size(); ++i) {
      if (CompareIgnoringCase(scanned[i - 1].name, scanned[i].name) == 0) {
        OxpackError(scanned[i - 1].item.display + " and " + scanned[i].item.display +
                    ": the names differ only in letter case, and Windows keeps one of them");
        return false;
      }
    }
    // The caller's list grows only after the whole directory has passed its tests. The UTF-16
    // names are dropped at this point.
    for (Scanned& one : scanned) items->push_back(std::move(one.item));
    return true;
  }

  void WarnAboutNames() const {
    if (deep_ > 0) {
      OxpackWarning(std::to_string(deep_) + " path(s) longer than " + std::to_string(kWarnPathUnits) +
                    " units in the package, the first " + firstDeep_ +
                    ": below a long temporary folder they pass what a Windows "
                    "path may hold, and the install fails");
    }
    // The warning on long paths above applies to both formats, this one only to names stored in a
    // code page.
    if (nonAscii_ == 0 || codePage_ == 0) return;
    OxpackWarning(std::to_string(nonAscii_) + " name(s) outside ASCII, the first " + firstNonAscii_ +
                  ": they read right only on systems whose ANSI code page is " + std::to_string(codePage_));
  }

 private:
  uint32_t codePage_;
  std::string output_;
  std::string rootReal_;
  size_t nonAscii_ = 0;
  std::string firstNonAscii_;
  size_t deep_ = 0;
  std::string firstDeep_;
};

// Supplies the bytes of a file when the package writer asks for them. One buffer serves all files,
// so two Copy calls on the same object must not overlap.
class FileContent : public OxPackContent {
 public:
  // Hands over exactly file.size bytes or fails. A file of 2.5 MiB goes out in pieces of 1, 1 and
  // 0.5 MiB; an empty file skips the loop but is still tested for growth.
  bool Copy(const OxPackItem& file, OxPackSink& sink, std::string* error) override {
    FILE* in = OxToolOpen(file.source, "rb");
    if (!in) {
      *error = file.display + ": cannot open the file";
      return false;
    }
    uint64_t left = file.size;
    while (left > 0) {
      size_t chunk = left < buffer_.size() ? size_t(left) : buffer_.size();
      size_t got = fread(&buffer_[0], 1, chunk, in);
      // A short read means either an error or the end of the file. ferror tells which, and has to
      // be asked before the stream is closed.
      if (got != chunk) {
        *error = file.display +
                 (ferror(in) ? ": reading the file failed" : ": the file got shorter while it was packed");
        fclose(in);
        return false;
      }
      if (!sink.Write(buffer_.data(), got)) {
        *error = "writing the package failed (is the disk full?)";
        fclose(in);
        return false;
      }
      left -= got;
    }
    // All the expected bytes are read by now, so one more readable byte proves that the file has
    // grown since the scan.
    bool longer = fgetc(in) != EOF;
    fclose(in);
    if (longer) {
      *error = file.display + ": the file grew while it was packed";
      return false;
    }
    return true;
  }

 private:
  std::string buffer_ = std::string(1 << 20, '\0');
};

// Borrows the stream and never closes it; the stream has to outlive the sink. A short fwrite is
// reported as failure.
class FileSink : public OxPackSink {
 public:
  explicit FileSink(FILE* out) : out_(out) {}
  bool Write(const void* bytes, size_t length) override { return fwrite(bytes, 1, length, out_) == length; }

 private:
  FILE* out_;
};

}  // namespace

namespace {

// Decimal megabytes: 1500000 bytes print as "1.5 MB".
std::string Megabytes(uint64_t bytes) {
  char text[32];
  snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
  return text;
}

// A progress line on a terminal, rewritten in place.
class TerminalProgress : public OxPack2Progress {
 public:
  // Asked once. With stderr redirected nothing is drawn, which keeps carriage returns and escape
  // sequences out of log files.
  TerminalProgress() : shown_(OxToolErrorIsTerminal()) {}
  ~TerminalProgress() override {
    // Returns to the first column and erases to the end of the line, so that the next message
    // starts on an empty line.
    if (shown_ && drawn_) fputs("\r\033[K", stderr);
  }
  void Advance(uint64_t bytesIn, uint64_t bytesOut, uint64_t payloadTotal) override {
    if (!shown_) return;
    // Rounded down: 50 of 200 bytes give 25. An empty payload shows 100 instead of dividing by
    // zero.
    unsigned percent = payloadTotal ? unsigned(bytesIn * 100 / payloadTotal) : 100;
    fprintf(stderr, "\roxpack: %u%%, %s of %s read, %s written", percent, Megabytes(bytesIn).c_str(),
            Megabytes(payloadTotal).c_str(), Megabytes(bytesOut).c_str());
    fflush(stderr);
    drawn_ = true;
  }

 private:
  bool shown_;
  bool drawn_ = false;
};

// Used for format 1, where the call to the writer fills in no totals. The count rises before the
// write is tried, so it is right only if every write succeeded.
class CountingFileSink : public OxPackSink {
 public:
  explicit CountingFileSink(FILE* out) : out_(out) {}
  bool Write(const void* bytes, size_t length) override {
    written_ += length;
    return fwrite(bytes, 1, length, out_) == length;
  }
  uint64_t Written() const { return written_; }

 private:
  FILE* out_;
  uint64_t written_ = 0;
};

// Adds to what totals already holds. Directories are descended into but not counted as files.
void CountFiles(const std::vector<OxPackItem>& items, OxPack2Totals* totals) {
  for (const OxPackItem& item : items) {
    if (item.directory) {
      CountFiles(item.children, totals);
    } else {
      ++totals->files;
      totals->bytesIn += item.size;
    }
  }
}

void PrintTotals(const OxPack2Totals& totals, double seconds, int format) {
  // Output over input, so 50 bytes from 200 give 0.250. With no input bytes it is set to 1 to
  // avoid a division by zero.
  const double ratio = totals.bytesIn ? double(totals.bytesOut) / double(totals.bytesIn) : 1.0;
  printf("oxpack: format %d, %llu files, %llu bytes in, %llu bytes out, ratio %.3f, %.1f s\n", format,
         (unsigned long long)totals.files, (unsigned long long)totals.bytesIn,
         (unsigned long long)totals.bytesOut, ratio, seconds);
  fflush(stdout);
}

}  // namespace

// Scans the tree completely before the output is opened, so a bad name or an outside link ends the
// run with the output not yet opened. The same function serves both formats; they differ in how
// names are stored and in which writer runs.
bool OxpackPackTree(const std::string& root, const std::string& out, const OxpackPackSettings& settings) {
  const double started = OxToolSeconds();
  // 0 tells the scanner to keep names in UTF-8; settings.codePage counts for format 1 only.
  const uint32_t codePage = settings.format == 1 ? settings.codePage : 0;
  if (!OxToolIsDirectory(root)) {
    OxpackError(root + ": not a directory");
    return false;
  }
  // The root is resolved too, because Scan compares it with resolved targets; a root reached
  // through a link would otherwise seem to lie elsewhere.
  TreeScanner scanner(codePage, out, OxToolRealPath(root));
  std::vector<OxPackItem> items;
  if (!scanner.Scan(root, 0, &items)) return false;
  scanner.WarnAboutNames();
  // Windows finds the script whatever the letter case of these names.
  auto same = [](const std::string& stored, const char16_t* name) {
    // Widening byte by byte is enough here: the names looked for are pure ASCII, and a stored name
    // with other bytes cannot equal them in either format.
    return CompareIgnoringCase(std::u16string(stored.begin(), stored.end()), name) == 0;
  };
  bool hasScript = false;
  for (const OxPackItem& item : items) {
    // Only a SetupScript.xml directly inside a top-level PackageFiles counts, and it must be a
    // file. Its absence leads to a warning, not to a failure.
    if (item.directory && same(item.name, u"PackageFiles"))
      for (const OxPackItem& child : item.children)
        hasScript = hasScript || (!child.directory && same(child.name, u"SetupScript.xml"));
  }
  if (!hasScript)
    OxpackWarning(root + " holds no PackageFiles/SetupScript.xml: the engine needs one to install");

  OxpackOutputFile output(out);
  if (!output.Open()) return false;
  FileContent content;
  std::string error;
  OxPack2Totals totals;
  bool written = false;
  if (settings.format == 1) {
    CountingFileSink sink(output.Stream());
    written = OxWritePackage(items, content, sink, &error);
    // Both totals come from outside the writer here: the files and input bytes from the scanned
    // items, the output bytes from the sink.
    CountFiles(items, &totals);
    totals.bytesOut = sink.Written();
  } else {
    FileSink sink(output.Stream());
    std::unique_ptr<OxSha256> hasher = OxToolNewSha256();
    // Lives only in this branch, so its destructor clears the progress line before Finish and
    // PrintTotals run.
    TerminalProgress progress;
    written = OxWritePackage2(items, content, sink, *hasher, settings.package2, &progress, &totals, &error);
  }
  // Receives the writer's result and its error text. The totals are printed only when both the
  // writing and the finishing have succeeded.
  if (!output.Finish(written, error)) return false;
  PrintTotals(totals, OxToolSeconds() - started, settings.format);
  return true;
}

// Mistakes on the command line return OXPACK_USAGE; a failed script check or a failed packing
// returns OXPACK_FAILED.
int OxpackPack(const std::vector<std::string>& words) {
  std::vector<std::string> names = kOxpackPackOptions;
  names.insert(names.end(), {"dir", "out"});
  std::vector<std::string> flags = kOxpackPackFlags;
  flags.insert(flags.end(), {"no-check", "werror"});
  OxpackOptions options(words, names, "pack", flags);
  if (!options.Ok()) return OXPACK_USAGE;
  // Plain words are refused too, so "oxpack pack ROOT" shows the usage instead of ignoring the
  // word.
  if (!options.Has("dir") || !options.Has("out") || !options.Plain().empty()) {
    OxpackError(
        "pack: usage: oxpack pack --dir ROOT --out FILE [--format 1|2] [options] [--no-check] [--werror]");
    return OXPACK_USAGE;
  }
  OxpackPackSettings settings;
  if (!OxpackReadPackSettings(options, "pack", &settings)) return OXPACK_USAGE;
  // The check runs only for an existing directory; otherwise OxpackPackTree reports the bad path.
  // The options go along because they hold --no-check and --werror.
  if (OxToolIsDirectory(options.Get("dir")) && !OxpackCheckBeforePacking(options, options.Get("dir")))
    return OXPACK_FAILED;
  return OxpackPackTree(options.Get("dir"), options.Get("out"), settings) ? OXPACK_OK : OXPACK_FAILED;
}

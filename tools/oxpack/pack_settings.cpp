// The options of pack and build that choose the container and its
// compression.
#include <stdlib.h>

#include "tools/oxpack/oxpack_commands.h"

// Options that take a value. A new one also has to be read in OxpackReadPackSettings and, if it is
// for format 2 only, added to the list refused there for format 1.
const std::vector<std::string> kOxpackPackOptions = {"format",     "codepage", "level",
                                                     "block-size", "window",   "threads"};
// Kept apart from the options above because the parser would take the word after a flag as its
// value.
const std::vector<std::string> kOxpackPackFlags = {"long-matching"};

namespace {

// Reads a decimal number with an optional binary unit: "256M" gives 256 * 1048576 = 268435456. Any
// other text after the digits is refused.
bool ReadNumber(const std::string& text, uint64_t* value) {
  // strtoull would skip blanks and accept a sign, turning "-1" into a huge number, so the first
  // character has to be a digit.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  unsigned long long number = strtoull(text.c_str(), &end, 10);
  uint64_t unit = 1;
  std::string suffix(end);
  if (suffix == "K" || suffix == "k" || suffix == "KiB")
    unit = 1ull << 10;
  else if (suffix == "M" || suffix == "m" || suffix == "MiB")
    unit = 1ull << 20;
  else if (suffix == "G" || suffix == "g" || suffix == "GiB")
    unit = 1ull << 30;
  else if (!suffix.empty())
    return false;
  // Tested by division before the product is formed, which could wrap. With G the largest number
  // accepted is 17179869183.
  if (number > (~0ull) / unit) return false;
  *value = number * unit;
  return true;
}

// Returns false so that a caller can report and leave in one statement.
bool Bad(const std::string& command, const std::string& text) {
  OxpackError(command + ": " + text);
  return false;
}

}  // namespace

// Settles the format first, then refuses options of the other format, then reads the values. After
// a false return the settings may be partly filled and must not be used.
bool OxpackReadPackSettings(const OxpackOptions& options, const std::string& command,
                            OxpackPackSettings* settings) {
  // Only the first format stores names in a code page: asking for one
  // without a format keeps the installer it always made.
  settings->format = options.Has("codepage") ? 1 : 2;
  if (options.Has("format")) {
    std::string format = options.Get("format");
    if (format != "1" && format != "2")
      return Bad(command, "--format " + format + ": the formats are 1 and 2");
    settings->format = format == "1" ? 1 : 2;
  }
  // Reached only with an explicit --format 2, since --codepage alone has already chosen format 1.
  if (settings->format == 2 && options.Has("codepage"))
    return Bad(command, "--codepage applies to --format 1; format 2 stores names in UTF-8");
  if (settings->format == 1) {
    // Refused rather than ignored, so nobody believes that a format 1 package was compressed.
    for (const char* name : {"level", "block-size", "window", "threads", "long-matching"})
      if (options.Has(name))
        return Bad(command, std::string("--") + name +
                                " applies to --format 2; format 1 "
                                "stores every byte as it is");
    return options.CodePage(1252, &settings->codePage);
  }
  uint64_t value = 0;
  if (options.Has("level")) {
    // This bound only keeps the cast to int in range; the real limits are left to
    // OxCheckPack2Settings. Unit suffixes are read here too, so "1K" becomes 1024 and is refused.
    if (!ReadNumber(options.Get("level"), &value) || value > 1000)
      return Bad(command, "--level " + options.Get("level") + " is not a number");
    settings->package2.level = int(value);
  }
  if (options.Has("block-size")) {
    if (!ReadNumber(options.Get("block-size"), &value))
      return Bad(command, "--block-size " + options.Get("block-size") +
                              " is not a size (a number, optionally with K, M or G)");
    settings->package2.blockSize = value;
  }
  if (options.Has("window")) {
    // The value is an exponent: 25 stands for 2^25 bytes, which is 32 MiB.
    if (!ReadNumber(options.Get("window"), &value) || value > 64)
      return Bad(command, "--window " + options.Get("window") + " is not a window log");
    settings->package2.windowLog = uint32_t(value);
  }
  if (options.Has("threads")) {
    if (!ReadNumber(options.Get("threads"), &value) || value == 0 || value > 256)
      return Bad(command, "--threads " + options.Get("threads") + " must lie between 1 and 256");
    settings->package2.threads = unsigned(value);
  }
  settings->package2.longMatching = options.Has("long-matching");
  std::string error;
  // Runs last, over the given values together with the defaults of those not given.
  if (!OxCheckPack2Settings(settings->package2, &error)) return Bad(command, error);
  return true;
}

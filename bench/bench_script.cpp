// Loading and expanding a large generated script: 10,000 references in about
// 1 MB, with a growing number of distinct names (the stores look names up one
// after another, so the curve over the number of names is what to watch).
// Prints, per number of distinct names, the script's size, the time to load it
// (read, parse, fill the variable store), to expand it (every reference, then
// the settings store), the whole, and the whole per reference.
#include <windows.h>

#include <cstdio>
#include <string>

#include "script/ox_xml_config_script.h"
#include "support/ox_common.h"

namespace {

const int kReferences = 10000;
const size_t kTargetBytes = 1 << 20;

std::string MakeScript(int distinct) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config name=\"bench\">\n<SetupInfo>"
      "<ProductCode>Bench</ProductCode><ProductName>Bench</ProductName><Publisher>Bench</Publisher>"
      "<Version>1.0.0.0</Version><InstallDir>$(pf32)\\Bench</InstallDir></SetupInfo>\n<CustomInfo>\n";
  for (int i = 0; i < distinct; ++i)
    s += "<name" + std::to_string(i) + ">v" + std::to_string(i) + "</name" + std::to_string(i) + ">\n";
  s += "</CustomInfo>\n<Action name=\"Insall\">\n";
  // The references fill what the definitions leave of the megabyte; with many
  // names the definitions alone take a good part of it and the file grows.
  const size_t left = kTargetBytes > s.size() + 32 ? kTargetBytes - s.size() - 32 : 0;
  const size_t perElement = left / kReferences;
  for (int r = 0; r < kReferences; ++r) {
    std::string element =
        "<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"Software\\Bench\" ValueData=\"$(name" +
        std::to_string(r % distinct) + ")\" ValueName=\"";
    while (element.size() + 4 < perElement) element += 'x';
    s += element + "\"/>\n";
  }
  s += "</Action>\n</Config>\n";
  return s;
}

}  // namespace

int wmain() {
  OxCommonInit();
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  char tempA[MAX_PATH];
  WideCharToMultiByte(CP_ACP, 0, temp, -1, tempA, MAX_PATH, nullptr, nullptr);
  std::string path = std::string(tempA) + "ox_bench_script.xml";
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  auto msSince = [&](const LARGE_INTEGER& from) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (now.QuadPart - from.QuadPart) * 1000.0 / frequency.QuadPart;
  };
  for (int distinct : {10, 100, 1000, 2500, 5000, 10000}) {
    std::string text = MakeScript(distinct);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
      std::printf("script_%d_names_failed write code\n", distinct);
      if (f) std::fclose(f);
      continue;
    }
    std::fclose(f);
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    COxXmlConfigScript script;
    uint32_t code = script.Load(path.c_str());
    const double loadMs = msSince(start);
    if (code == 0 && !script.SetBuiltinVariables(tempA)) code = 1;
    LARGE_INTEGER expandStart;
    QueryPerformanceCounter(&expandStart);
    if (code == 0) code = script.ExpandVariables();
    const double expandMs = msSince(expandStart);
    const double ms = msSince(start);
    if (code != 0) {
      std::printf("script_%d_names_failed 0x%08X code\n", distinct, code);
      continue;
    }
    // A reference that did not expand would leave the last name's value
    // unreadable; reading it back proves the run did the work it timed.
    COxText value;
    const std::string last = "name" + std::to_string(distinct - 1);
    if (script.GetValue(last.c_str(), &value) != 0) {
      std::printf("script_%d_names_failed lookup code\n", distinct);
      continue;
    }
    std::printf("script_%d_names_bytes %zu bytes\n", distinct, text.size());
    std::printf("script_%d_names_load_ms %.1f ms\n", distinct, loadMs);
    std::printf("script_%d_names_expand_ms %.1f ms\n", distinct, expandMs);
    std::printf("script_%d_names_ms %.1f ms\n", distinct, ms);
    std::printf("script_%d_names_us_per_ref %.2f us\n", distinct, ms * 1000.0 / kReferences);
  }
  DeleteFileA(path.c_str());
  return 0;
}

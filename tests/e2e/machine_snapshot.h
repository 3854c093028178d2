// A snapshot of the machine state the demo product touches, for tests that
// must show a run left everything as it found it: the files and folders
// under each folder the demo writes to (their names, attributes and bytes),
// both registry views of each key it writes (every value with its type),
// the certificate stores, the scheduled tasks, the restart operations and
// the demo's programs that run.
// Two snapshots are compared entry by entry; nothing lists expected paths.
#pragma once

#include <map>
#include <string>

namespace snapshot {

// "file:C:\...\readme.txt" -> attributes and bytes, "reg32:HKLM\..." -> ...
typedef std::map<std::string, std::string> State;

// The demo's folders as this (32-bit) process sees them, like the engine.
struct Places {
  std::wstring programFiles32;  // $(pf32)
  std::wstring programFiles64;  // $(pf64); empty on a 32-bit system
  std::wstring installDir;      // $(pf32)\Quillbox
  std::wstring shell64Dir;      // $(pf64)\Quillbox
  std::wstring dataRoot;        // $(commonappdata)
  std::wstring dataDir;         // $(commonappdata)\Quillbox
  std::wstring systemDir;       // $(sys32)
  std::wstring desktop;         // $(commondesktop)
  std::wstring programs;        // $(commonprograms)
  std::wstring tasks;           // <Windows>\Tasks
};
Places DemoPlaces();

State Take(const Places& places);
// One line per entry that differs ("only before", "only after", "changed");
// empty when the two are the same.
std::string Differences(const State& before, const State& after);

// Every trace of the demo product, whatever an earlier run left.
void CleanDemoProduct(const Places& places);

}  // namespace snapshot

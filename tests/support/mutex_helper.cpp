// A second process for the named-mutex tests. Answers through its exit code:
//   create <name>            0 = already there, 1 = created, 2 = failed
//   open <name>              0 = opened, 1 = no such mutex, 2 = other failure
//   hold <name> <event>      creates the mutex, sets the event, waits to be ended
//   release-fresh            the code OxNamespaceRelease answers; 1000 when it
//                            left a record behind
//   name-prevista <name>     0 = "Global\Mutex<name>" and no record made,
//                            1 = another name, 2 = a record was made
#include <windows.h>

#include <string.h>

#include "support/ox_common.h"
#include "support/ox_named_mutex.h"
#include "support/ox_namespace.h"

namespace {

bool RecordExists() {
  char mutexName[128];
  char mappingName[128];
  OxNamespaceRecordNames(GetCurrentProcessId(), mutexName, mappingName);
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, mutexName);
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, mappingName);
  const bool exists = mutex || mapping;
  if (mutex) CloseHandle(mutex);
  if (mapping) CloseHandle(mapping);
  return exists;
}

int Create(const char* name) {
  int created = -1;
  HANDLE mutex = nullptr;
  if (OxCreateNamedMutex(name, &created, &mutex) != OX_OK || !mutex) return 2;
  OxCloseHandle(mutex);
  return created;
}

int Open(const char* name) {
  HANDLE mutex = nullptr;
  const uint32_t rc = OxOpenNamedMutex(name, &mutex);
  if (rc == OX_OK && mutex) {
    OxCloseHandle(mutex);
    return 0;
  }
  return rc == OX_E_OPEN_FAILED && !mutex ? 1 : 2;
}

int Hold(const char* name, const char* eventName) {
  int created = -1;
  HANDLE mutex = nullptr;
  if (OxCreateNamedMutex(name, &created, &mutex) != OX_OK) return 2;
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, eventName);
  if (!ready) return 3;
  SetEvent(ready);
  Sleep(INFINITE);
  return 0;
}

int ReleaseFresh() {
  const uint32_t rc = OxNamespaceRelease();
  return RecordExists() ? 1000 : static_cast<int>(rc);
}

int NamePreVista(const char* name) {
  char full[260];
  memset(full, 0, sizeof(full));
  OxBuildMutexNameFor(0x121, nullptr, name, full, sizeof(full));
  if (RecordExists()) return 2;
  char expect[260];
  OxFormatA(expect, sizeof(expect), "Global\\Mutex%s", name);
  return strcmp(full, expect) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && strcmp(argv[1], "create") == 0) return Create(argv[2]);
  if (argc >= 3 && strcmp(argv[1], "open") == 0) return Open(argv[2]);
  if (argc >= 4 && strcmp(argv[1], "hold") == 0) return Hold(argv[2], argv[3]);
  if (argc >= 2 && strcmp(argv[1], "release-fresh") == 0) return ReleaseFresh();
  if (argc >= 3 && strcmp(argv[1], "name-prevista") == 0) return NamePreVista(argv[2]);
  return 99;
}

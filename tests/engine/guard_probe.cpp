// guard_probe <product code> [<start event> <release event>]
// Takes the single-instance guard for the product code, as a setup would.
// With event names: waits for the start event first and, once it holds the
// guard, keeps it until the release event. Exit codes: 10 the guard was
// taken, 20 another instance holds it, 30 something else failed.
#include <windows.h>

#include "core/result_codes.h"
#include "engine/ox_setup_exec.h"
#include "script/ox_setup_info.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 30;
  HANDLE start = argc > 3 ? OpenEventW(SYNCHRONIZE, FALSE, argv[2]) : nullptr;
  HANDLE release = argc > 3 ? OpenEventW(SYNCHRONIZE, FALSE, argv[3]) : nullptr;
  if (argc > 3 && (!start || !release)) return 30;

  COxSetupExec exec;
  exec.SetupInfo().productCode.AssignWide(argv[1]);
  if (start) WaitForSingleObject(start, INFINITE);
  const bool acquired = exec.AcquireInstanceGuard() == OX_OK;
  if (acquired && release) WaitForSingleObject(release, INFINITE);
  const bool another = exec.Outcome().anotherInstance;
  exec.ReleaseRunResources();
  if (acquired) return 10;
  return another ? 20 : 30;
}

#include "actions/action_add_trusted_site.h"

#include <windows.h>

#include "core/result_codes.h"

uint32_t COxActionAddTrustedSite::Run(COxSetupInfo*) {
  uint32_t result = Map(0);
  // The zone manager's answer for a pattern it already holds.
  if (result == static_cast<uint32_t>(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS))) return OX_OK;
  return result;
}

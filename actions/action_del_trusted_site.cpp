#include "actions/action_del_trusted_site.h"

uint32_t COxActionDelTrustedSite::Run(COxSetupInfo*) { return Map(1); }

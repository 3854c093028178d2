#include "script/ox_setup_info.h"

// Out of line so that the record's layout and its text members are built in
// one place, whoever includes the header.
COxSetupInfo::COxSetupInfo() = default;
COxSetupInfo::~COxSetupInfo() = default;

#include "engine/ox_setup_status.h"

// Out of line so that the record's layout and its text members are built in
// one place, whoever includes the header.
COxSetupStatus::COxSetupStatus() = default;
COxSetupStatus::~COxSetupStatus() = default;

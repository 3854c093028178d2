// The platform's list of file operations for the next restart
// (PendingFileRenameOperations): read, compared, and one pair taken out
// again, for the undo of a step that left a file for the restart.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

typedef std::vector<std::pair<std::wstring, std::wstring>> OxPendingRenames;

// The pairs (source, target; an empty target deletes) in their order.
OxPendingRenames OxReadPendingRenames();
// The pairs of after that before does not hold (each pair of before
// matches once).
OxPendingRenames OxAddedPendingRenames(const OxPendingRenames& before, const OxPendingRenames& after);
// Takes the first pair equal to (source, target) out of the list; a pair
// that is not there answers 0.
uint32_t OxRemovePendingRename(const std::wstring& source, const std::wstring& target);

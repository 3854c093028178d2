// The registry's side of the rollback journal: what a key or value holds
// before a step changes it, written down so that the undo puts back exactly
// that, in the same view. Each call does nothing without an active recorder.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "support/ox_undo_recorder.h"

// The keys along subKey that do not exist yet, outermost first: the undo
// removes them again, deepest first, when they are empty.
void OxUndoNoteRegKeyPath(HKEY root, const wchar_t* subKey, bool view64);
// The keys along subKey as above, then the value's type and bytes or its
// absence.
void OxUndoNoteRegValue(HKEY root, const wchar_t* subKey, const wchar_t* valueName, bool view64);
// A key about to go with everything below it: every key and every value of
// the tree. Nothing when the key does not exist.
void OxUndoNoteRegTree(HKEY root, const wchar_t* subKey, bool view64);

// Puts back what one registry entry of the journal says: a value (or its
// absence), a key removed when empty, a key made again. 0 or the registry's
// own error.
uint32_t OxUndoApplyRegistry(const OxUndoEntry& entry);

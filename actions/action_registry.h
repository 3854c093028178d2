// The engine's table of action creators: element name -> the class that
// implements it, with the failure policy that class's kind carries. The engine builds its COxActionFactory with this table.
#pragma once

#include "script/ox_action_factory.h"

// Ends with {nullptr, nullptr}.
const OxActionCreatorEntry* OxBuiltinActionCreators();

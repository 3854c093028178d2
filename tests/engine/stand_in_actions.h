// Stand-in actions for the driver's tests: registered under the real element
// names, they do what their attributes say, so a script alone decides which
// step fails, asks for a restart or cancels the run.
//   result="5"        Execute answers 5
//   cancel="true"     Execute asks the driver to cancel (after it ran)
//   reboot="true"     Execute reports a file left for the next restart
//   id="x"            the name under which the execution is recorded
// Describe reads the element's template under ActionDescString, as the real
// actions do (OX_E_NO_DESCRIPTION without one).
#pragma once

#include <string>
#include <vector>

#include "script/ox_action_factory.h"

class COxSetupExec;

namespace standin {

// A factory of stand-ins for every built-in element name.
IOxActionFactory* NewFactory();
// The ids of the executed stand-ins, in order; cleared by Reset.
std::vector<std::string>& Executed();
// Stand-ins alive right now (every one made must be disposed of).
int& Alive();
// The driver a cancel="true" stand-in cancels.
void SetDriver(COxSetupExec* driver);
void Reset();

}  // namespace standin

#include "support/curve_table.h"

// Filled in with the certificate parser.
uint32_t OxCurveTablePrepare(void) { return 0; }
void OxCurveTableRelease(void) {}

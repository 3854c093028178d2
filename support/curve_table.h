// The table of named elliptic curves the certificate parser recognises. It is
// byte-level data, prepared once when the support library starts and released
// when the last user stops it, so the parser never runs without it.
#pragma once

#include <stdint.h>

// 0 when the table is ready (or already was); OX_E_NO_MEMORY when it could not
// be prepared.
uint32_t OxCurveTablePrepare(void);
void OxCurveTableRelease(void);

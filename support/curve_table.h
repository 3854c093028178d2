// The table of named elliptic curves the certificate parser recognises. It is
// byte-level data, prepared once when the support library starts and released
// when the last user stops it, so the parser never runs without it.
#pragma once

#include <stdint.h>

// 0 when the table is ready (or already was); OX_E_NO_MEMORY when it could not
// be prepared. Every successful call takes one reference, which a call of
// OxCurveTableRelease gives back; the table goes with the last reference.
uint32_t OxCurveTablePrepare(void);
void OxCurveTableRelease(void);

// The coordinate size in bytes of a key type's curve, 0 for a key type
// without a curve and whenever the table is not prepared.
uint32_t OxCurveCoordinateSize(uint32_t keyType);
// The curve's name ("prime256v1"), or null like the size.
const char* OxCurveName(uint32_t keyType);

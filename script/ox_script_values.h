// The script values of a document, in document order: the text of every
// child of SetupInfo and CustomInfo, and the chosen language's text of every
// child of CustomString and ActionDescString. Shared by the load (adding to
// the variable store) and the expansion (setting into both stores).
#pragma once

#include <cstdint>

#include "script/ox_xml.h"

// value is null for an element without text. A non-zero answer stops the walk.
typedef uint32_t (*OxScriptValueFn)(void* context, const char* name, const char* value);

// OX_E_INVALID_ARG when the document has no Config element; otherwise the
// first non-zero answer of visit or of the XML layer, or 0.
uint32_t OxForEachScriptValue(OxXmlNode* document, const char* languageName, OxScriptValueFn visit,
                              void* context);

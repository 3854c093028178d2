// Name/value stores of the setup script: an XML document whose elements are
// the entries (tag = name, text = value, no text = the empty value). Lookups
// take the first element of a name. Values are bytes in the script's code
// page.
#pragma once

#include <cstdint>

#include "script/ox_xml.h"

// Appends a new entry, even when the name exists already.
uint32_t OxStoreAdd(OxXmlNode* store, const char* name, const char* value);
// Gives the first entry of the name the value; a new entry when there is
// none. A value of null (an element without text) onto an existing entry
// keeps the old value and answers 0, so an empty definition never turns a
// successful pass into a failure.
uint32_t OxStoreSet(OxXmlNode* store, const char* name, const char* value);
// True and the value ("" for an entry without text) when the name exists.
bool OxStoreLookup(OxXmlNode* store, const char* name, const char** value);

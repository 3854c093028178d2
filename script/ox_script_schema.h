// What a setup script may say, as the engine reads it: the action element
// names, each element's attributes and the kind of value each takes, the
// names of the lists the driver runs, the built-in variables and the
// dialog's texts. No Windows here: the packer's checker reads the same
// tables natively, so build-time check and run time cannot disagree.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t OX_BUILTIN_ACTION_COUNT = 14;

// The element names of the action kinds; the action classes name
// themselves with these (their kKind).
inline constexpr char OX_ELEMENT_KILL_PROCESS[] = "KillProcess";
inline constexpr char OX_ELEMENT_START_PROCESS[] = "StartProcess";
inline constexpr char OX_ELEMENT_FILE[] = "File";
inline constexpr char OX_ELEMENT_DEL_FILE[] = "DelFile";
inline constexpr char OX_ELEMENT_DEL_DIR[] = "DelDir";
inline constexpr char OX_ELEMENT_CREATE_SHORTCUT[] = "CreateShortcut";
inline constexpr char OX_ELEMENT_ADD_REGISTER[] = "AddRegister";
inline constexpr char OX_ELEMENT_RUN_REG_FILE[] = "RunRegFile";
inline constexpr char OX_ELEMENT_DEL_REGISTER[] = "DelRegister";
inline constexpr char OX_ELEMENT_ADD_TRUSTED_SITE[] = "AddTrustedSite";
inline constexpr char OX_ELEMENT_DEL_TRUSTED_SITE[] = "DelTrustedSite";
inline constexpr char OX_ELEMENT_REG_CERT_FILE[] = "RegCertFile";
inline constexpr char OX_ELEMENT_UN_REG_CERT[] = "UnRegCert";
inline constexpr char OX_ELEMENT_SET_APP_TASK_SCHEDULER[] = "SetAppTaskScheduler";

// The fourteen element names, in registration order.
extern const char* const OX_BUILTIN_ACTION_NAMES[OX_BUILTIN_ACTION_COUNT];

// How an attribute's value is read.
enum class OxAttributeKind {
  kText,       // any text
  kBool,       // "true" in any letter case is true, anything else false
  kNumber,     // read as a leading unsigned decimal number
  kOs,         // "os64" or "os32", exactly
  kRoot,       // one of the five registry roots, exactly
  kValueType,  // "REG_SZ", "REG_DWORD" or "REG_BINARY", exactly
  kStore,      // "MY", "ROOT", "TRUST" or "CA", any letter case
  kTaskType,   // "Create", "Delete", "Run" or "End", exactly
  kCertType,   // holds "RSA", "SM2" or "ECC"
  kKeySpec,    // holds "KEYEXCHANGE" or "SIGNATURE"
};

// Whether an attribute must be there and may be empty.
enum class OxAttributeNeed {
  kOptional,
  kRequired,          // present; may be empty
  kRequiredNonEmpty,  // present and not empty
};

struct OxAttributeRule {
  const char* name;
  OxAttributeKind kind;
  OxAttributeNeed need;
};

struct OxActionSchema {
  const char* elementName;
  const OxAttributeRule* attributes;  // ends with a null name
};

// The schema of an element name, or null for a name the factory does not know.
const OxActionSchema* OxFindActionSchema(const char* elementName);
// The rule of one attribute of an element, or null.
const OxAttributeRule* OxFindAttributeRule(const OxActionSchema& schema, const char* attribute);

// The texts an attribute of a kind accepts (null-ended), for kinds with a
// closed set of values; null for the others.
const char* const* OxAttributeValues(OxAttributeKind kind);
// True when value is one the engine acts on for kind.
bool OxAttributeValueIsValid(OxAttributeKind kind, const char* value);

// The lists the driver runs: install, uninstall, and their finishing lists.
extern const char* const OX_INSTALL_LIST_NAME;
extern const char* const OX_UNINSTALL_LIST_NAME;
extern const char* const OX_INSTALL_FINISH_LIST_NAME;
extern const char* const OX_UNINSTALL_FINISH_LIST_NAME;
constexpr size_t OX_RUN_LIST_COUNT = 4;
extern const char* const OX_RUN_LIST_NAMES[OX_RUN_LIST_COUNT];

// The variables the engine defines before expansion.
constexpr size_t OX_BUILTIN_VARIABLE_COUNT = 17;
extern const char* const OX_BUILTIN_VARIABLE_NAMES[OX_BUILTIN_VARIABLE_COUNT];

// The language children of a localized text, as the script names them.
constexpr size_t OX_LANGUAGE_COUNT = 3;
extern const char* const OX_LANGUAGE_NAMES[OX_LANGUAGE_COUNT];

// The texts the setup dialog reads from CustomString.
constexpr size_t OX_DIALOG_TEXT_COUNT = 17;
extern const char* const OX_DIALOG_TEXT_NAMES[OX_DIALOG_TEXT_COUNT];

// The SetupInfo fields the driver reads.
constexpr size_t OX_SETUP_FIELD_COUNT = 5;
extern const char* const OX_SETUP_FIELD_NAMES[OX_SETUP_FIELD_COUNT];

// One $(name) reference in a text: "$(" at begin, the name up to the next
// ")", which ends the reference.
struct OxReference {
  const char* begin;  // the "$("
  const char* name;   // first byte of the name
  size_t nameLength;
  const char* end;  // one past the ")"; null when no ")" follows
};

// Longest name a reference may carry.
constexpr size_t OX_MAX_REFERENCE_NAME_BYTES = 127;

// Finds the first reference at or after text (NUL-terminated); false when
// there is none. A reference without its ")" is found with end null.
bool OxFindReference(const char* text, OxReference* reference);

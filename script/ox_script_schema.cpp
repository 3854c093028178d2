#include "script/ox_script_schema.h"

#include <string.h>

const char* const OX_BUILTIN_ACTION_NAMES[OX_BUILTIN_ACTION_COUNT] = {
    OX_ELEMENT_KILL_PROCESS,
    OX_ELEMENT_START_PROCESS,
    OX_ELEMENT_FILE,
    OX_ELEMENT_DEL_FILE,
    OX_ELEMENT_DEL_DIR,
    OX_ELEMENT_CREATE_SHORTCUT,
    OX_ELEMENT_ADD_REGISTER,
    OX_ELEMENT_RUN_REG_FILE,
    OX_ELEMENT_DEL_REGISTER,
    OX_ELEMENT_ADD_TRUSTED_SITE,
    OX_ELEMENT_DEL_TRUSTED_SITE,
    OX_ELEMENT_REG_CERT_FILE,
    OX_ELEMENT_UN_REG_CERT,
    OX_ELEMENT_SET_APP_TASK_SCHEDULER,
};

namespace {

using K = OxAttributeKind;
using N = OxAttributeNeed;

// Each list follows the order in which the action reads its attributes.
const OxAttributeRule kKillProcess[] = {
    {"Name", K::kText, N::kOptional}, {"Pid", K::kNumber, N::kOptional}, {nullptr, K::kText, N::kOptional}};
const OxAttributeRule kStartProcess[] = {{"Src", K::kText, N::kRequiredNonEmpty},
                                         {"CmdLine", K::kText, N::kOptional},
                                         {"Silent", K::kBool, N::kOptional},
                                         {"Wait", K::kBool, N::kOptional},
                                         {nullptr, K::kText, N::kOptional}};
const OxAttributeRule kFile[] = {{"Dest", K::kText, N::kRequiredNonEmpty},
                                 {"Src", K::kText, N::kRequiredNonEmpty},
                                 {"Register", K::kBool, N::kOptional},
                                 {"CmpVer", K::kBool, N::kOptional},
                                 {"os", K::kOs, N::kOptional},
                                 {nullptr, K::kText, N::kOptional}};
const OxAttributeRule kDelFile[] = {{"Src", K::kText, N::kRequiredNonEmpty},
                                    {"Unregister", K::kBool, N::kOptional},
                                    {"os", K::kOs, N::kOptional},
                                    {nullptr, K::kText, N::kOptional}};
const OxAttributeRule kDelDir[] = {{"Src", K::kText, N::kRequiredNonEmpty},
                                   {"CheckIsEmpty", K::kBool, N::kOptional},
                                   {nullptr, K::kText, N::kOptional}};
const OxAttributeRule kCreateShortcut[] = {{"RootPath", K::kText, N::kRequiredNonEmpty},
                                           {"Name", K::kText, N::kRequiredNonEmpty},
                                           {"Src", K::kText, N::kRequiredNonEmpty},
                                           {"SubDirName", K::kText, N::kOptional},
                                           {"Icon", K::kText, N::kOptional},
                                           {"CmdLine", K::kText, N::kOptional},
                                           {"Index", K::kNumber, N::kOptional},
                                           {nullptr, K::kText, N::kOptional}};
const OxAttributeRule kAddRegister[] = {{"Root", K::kRoot, N::kRequiredNonEmpty},
                                        {"SubKey", K::kText, N::kRequiredNonEmpty},
                                        {"ValueName", K::kText, N::kOptional},
                                        {"ValueType", K::kValueType, N::kOptional},
                                        {"ValueData", K::kText, N::kRequired},
                                        {"Key64", K::kBool, N::kOptional},
                                        {"os", K::kOs, N::kOptional},
                                        {nullptr, K::kText, N::kOptional}};
const OxAttributeRule kRunRegFile[] = {{"Src", K::kText, N::kRequiredNonEmpty},
                                       {"Key64", K::kBool, N::kOptional},
                                       {"os", K::kOs, N::kOptional},
                                       {nullptr, K::kText, N::kOptional}};
const OxAttributeRule kDelRegister[] = {{"Root", K::kRoot, N::kRequiredNonEmpty},
                                        {"SubKey", K::kText, N::kRequiredNonEmpty},
                                        {"ValueName", K::kText, N::kOptional},
                                        {"Key64", K::kBool, N::kOptional},
                                        {"os", K::kOs, N::kOptional},
                                        {nullptr, K::kText, N::kOptional}};
const OxAttributeRule kTrustedSite[] = {{"Url", K::kText, N::kRequiredNonEmpty},
                                        {nullptr, K::kText, N::kOptional}};
const OxAttributeRule kRegCertFile[] = {{"Src", K::kText, N::kRequiredNonEmpty},
                                        {"StoreName", K::kStore, N::kOptional},
                                        {nullptr, K::kText, N::kOptional}};
const OxAttributeRule kUnRegCert[] = {{"StoreName", K::kStore, N::kRequiredNonEmpty},
                                      {"CertType", K::kCertType, N::kRequiredNonEmpty},
                                      {"KeySpec", K::kKeySpec, N::kRequiredNonEmpty},
                                      {"CspName", K::kText, N::kOptional},
                                      {"CntName", K::kText, N::kOptional},
                                      {nullptr, K::kText, N::kOptional}};
// AppPath and Interval are needed for Type="Create" only; the checker asks
// for them there.
const OxAttributeRule kTaskScheduler[] = {
    {"Name", K::kText, N::kRequiredNonEmpty}, {"Type", K::kTaskType, N::kRequiredNonEmpty},
    {"Param", K::kText, N::kOptional},        {"AppPath", K::kText, N::kOptional},
    {"Description", K::kText, N::kOptional},  {"Interval", K::kNumber, N::kOptional},
    {nullptr, K::kText, N::kOptional}};

const OxActionSchema kSchemas[OX_BUILTIN_ACTION_COUNT] = {
    {"KillProcess", kKillProcess},
    {"StartProcess", kStartProcess},
    {"File", kFile},
    {"DelFile", kDelFile},
    {"DelDir", kDelDir},
    {"CreateShortcut", kCreateShortcut},
    {"AddRegister", kAddRegister},
    {"RunRegFile", kRunRegFile},
    {"DelRegister", kDelRegister},
    {"AddTrustedSite", kTrustedSite},
    {"DelTrustedSite", kTrustedSite},
    {"RegCertFile", kRegCertFile},
    {"UnRegCert", kUnRegCert},
    {"SetAppTaskScheduler", kTaskScheduler},
};

const char* const kOsValues[] = {"os64", "os32", nullptr};
const char* const kRootValues[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE",
                                   "HKEY_USERS",        "HKEY_CURRENT_CONFIG", nullptr};
const char* const kValueTypes[] = {"REG_SZ", "REG_DWORD", "REG_BINARY", nullptr};
const char* const kStores[] = {"MY", "ROOT", "TRUST", "CA", nullptr};
const char* const kTaskTypes[] = {"Create", "Delete", "Run", "End", nullptr};
const char* const kCertTypes[] = {"RSA", "SM2", "ECC", nullptr};
const char* const kKeySpecs[] = {"KEYEXCHANGE", "SIGNATURE", nullptr};
const char* const kBools[] = {"true", "false", nullptr};

bool EqualIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = (*a >= 'A' && *a <= 'Z') ? char(*a - 'A' + 'a') : *a;
    char y = (*b >= 'A' && *b <= 'Z') ? char(*b - 'A' + 'a') : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

bool IsOneOf(const char* const* values, const char* value) {
  for (; *values; ++values)
    if (strcmp(*values, value) == 0) return true;
  return false;
}

bool HoldsOneOf(const char* const* values, const char* value) {
  for (; *values; ++values)
    if (strstr(value, *values) != nullptr) return true;
  return false;
}

bool IsLeadingNumber(const char* value) { return *value >= '0' && *value <= '9'; }

}  // namespace

const OxActionSchema* OxFindActionSchema(const char* elementName) {
  if (!elementName) return nullptr;
  for (const OxActionSchema& schema : kSchemas)
    if (strcmp(schema.elementName, elementName) == 0) return &schema;
  return nullptr;
}

const OxAttributeRule* OxFindAttributeRule(const OxActionSchema& schema, const char* attribute) {
  for (const OxAttributeRule* rule = schema.attributes; rule->name; ++rule)
    if (strcmp(rule->name, attribute) == 0) return rule;
  return nullptr;
}

const char* const* OxAttributeValues(OxAttributeKind kind) {
  switch (kind) {
    case K::kOs:
      return kOsValues;
    case K::kRoot:
      return kRootValues;
    case K::kValueType:
      return kValueTypes;
    case K::kStore:
      return kStores;
    case K::kTaskType:
      return kTaskTypes;
    case K::kCertType:
      return kCertTypes;
    case K::kKeySpec:
      return kKeySpecs;
    case K::kBool:
      return kBools;
    default:
      return nullptr;
  }
}

bool OxAttributeValueIsValid(OxAttributeKind kind, const char* value) {
  switch (kind) {
    case K::kText:
      return true;
    case K::kBool:
      return EqualIgnoringAsciiCase(value, "true") || EqualIgnoringAsciiCase(value, "false");
    case K::kNumber:
      return IsLeadingNumber(value);
    case K::kStore:
      for (const char* const* store = kStores; *store; ++store)
        if (EqualIgnoringAsciiCase(*store, value)) return true;
      return false;
    case K::kCertType:
      return HoldsOneOf(kCertTypes, value);
    case K::kKeySpec:
      return HoldsOneOf(kKeySpecs, value);
    default:
      return IsOneOf(OxAttributeValues(kind), value);
  }
}

const char* const OX_INSTALL_LIST_NAME = "Insall";
const char* const OX_UNINSTALL_LIST_NAME = "Uninstall";
const char* const OX_INSTALL_FINISH_LIST_NAME = "Install Finish";
const char* const OX_UNINSTALL_FINISH_LIST_NAME = "Uninstall Finish";
const char* const OX_RUN_LIST_NAMES[OX_RUN_LIST_COUNT] = {"Insall", "Uninstall", "Install Finish",
                                                          "Uninstall Finish"};

const char* const OX_BUILTIN_VARIABLE_NAMES[OX_BUILTIN_VARIABLE_COUNT] = {
    "pf32",    "pf",          "pf64",          "sys32",      "sys",          "sys64",
    "win",     "userappdata", "commonappdata", "usercommon", "userprograms", "commonprograms",
    "srcroot", "userdesktop", "commondesktop", "srcexe",     "language",
};

const char* const OX_LANGUAGE_NAMES[OX_LANGUAGE_COUNT] = {"zh_cn", "zh_tw", "en_us"};

const char* const OX_DIALOG_TEXT_NAMES[OX_DIALOG_TEXT_COUNT] = {
    "IDS_MAIN_UI_INSTALL_TITLE",
    "IDS_MAIN_UI_UNINSTALL_TITLE",
    "IDS_WELCOME_INSTALL",
    "IDS_WELCOME_UNINSTALL",
    "IDS_BTN_INSTALL",
    "IDS_BTN_UNINSTALL",
    "IDS_BTN_CANCEL",
    "IDS_BTN_FININSH",
    "IDS_TIP_INSTALLING_PRODUCT",
    "IDS_TIP_UNINSTALLING_PRODUCT",
    "IDS_INSTALL_OK",
    "IDS_INSTALL_FAILED",
    "IDS_UNINSTALL_OK",
    "IDS_UNINSTALL_FAILED",
    "IDS_INSTANCE_EXISTED",
    "IDS_INSTAL_EQUAL_WARNING",
    "IDS_INSTAL_HIGHER_WARNING",
};

const char* const OX_SETUP_FIELD_NAMES[OX_SETUP_FIELD_COUNT] = {"ProductCode", "ProductName", "Publisher",
                                                                "Version", "InstallDir"};

bool OxFindReference(const char* text, OxReference* reference) {
  const char* begin = text ? strstr(text, "$(") : nullptr;
  if (!begin) return false;
  reference->begin = begin;
  reference->name = begin + 2;
  const char* close = strchr(reference->name, ')');
  reference->nameLength = close ? size_t(close - reference->name) : strlen(reference->name);
  reference->end = close ? close + 1 : nullptr;
  return true;
}

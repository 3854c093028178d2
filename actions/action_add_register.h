// The AddRegister element: writes one registry value, creating the key path
// when it is missing, in the 32-bit or the 64-bit view.
//
//   attribute  required                       default  meaning
//   Root       yes, a text                    -        HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
//                                                      HKEY_USERS or HKEY_CURRENT_CONFIG, exactly as written
//   SubKey     yes, a text                    -        key path below the root
//   ValueName  no                             empty    empty or absent: the key's default value
//   ValueType  no, but needed                 empty    "REG_SZ", "REG_DWORD" or "REG_BINARY", exactly as written
//   ValueData  yes; may be empty for binary   -        text; decimal number; hexadecimal pairs ("0A0b")
//   Key64      no                             false    "true" (any case): the 64-bit view, else the 32-bit one
//   os         no                             -        "os64" / "os32": run only on that system
//
// Description: "$[path]" is Root\SubKey\ValueName as written. No notes.
#pragma once

#include <windows.h>

#include <cstdint>

#include "script/ox_action.h"
#include "script/ox_action_kind.h"
#include "script/ox_script_schema.h"
#include "script/ox_text.h"
#include "support/ox_scoped.h"

class COxActionAddRegister : public COxAction {
 public:
  static constexpr OxActionKind kKind = {OX_ELEMENT_ADD_REGISTER, OX_FAILURE_STOPS};
  COxActionAddRegister() = default;

 protected:
  const char* ElementName() const override { return kKind.elementName; }
  bool AcceptsOsFilter() const override { return true; }
  uint32_t ReadAttributes(const COxXmlConfigItem& item) override;
  uint32_t FillDescription(COxText* text) override;
  uint32_t Run(COxSetupInfo* setup) override;

 private:
  uint32_t Write();

  // Kept off like the file actions; the registry view follows Key64 alone.
  ScopedRedirectionOff redirection_;
  COxText rootName_;
  COxText subKey_;
  COxText valueName_;
  COxText valueType_;
  COxText valueData_;
  bool view64_ = false;
};

// The predefined key of a root name written exactly as above, or null.
HKEY OxRegistryRootFromName(const wchar_t* name);

// Puts "Root\SubKey\ValueName" in place of "$[path]", the text both registry
// actions show (the two backslashes are written even when a part is empty).
void OxReplaceRegistryPath(COxText* text, const COxText& root, const COxText& subKey,
                           const COxText& valueName);

// Notes a failed registry step for the log: what, "Root\SubKey\ValueName", code.
void OxNoteRegistryFailure(const wchar_t* what, const COxText& root, const COxText& subKey,
                           const COxText& valueName, uint32_t code);

// The CreateShortcut element: writes a shell shortcut (".lnk") to a program,
// through the shell's link object.
//
//   attribute   required      default  meaning
//   RootPath    yes, a text   -        the folder that receives the shortcut, or its subfolder's parent
//   SubDirName  no            empty    a subfolder of RootPath to create and put the shortcut in
//   Name        yes, a text   -        the shortcut's file name; ".lnk" is added unless it ends so
//   Src         yes, a text   -        the target; its folder becomes the working folder
//   Icon        no            empty    the file holding the icon; the target when empty
//   Index       no            0        the icon's index in that file
//   CmdLine     no            empty    arguments stored in the shortcut
//
// No "os" filter. Description: "$[path]" is RootPath\SubDirName\Name as
// written. The shell is told of an association change after every attempt;
// a shortcut that cannot be made answers the failing HRESULT.
#pragma once

#include <cstdint>

#include "script/ox_action.h"
#include "script/ox_action_kind.h"
#include "script/ox_script_schema.h"
#include "script/ox_text.h"
#include "support/ox_scoped.h"

class COxActionCreateShortcut : public COxAction {
 public:
  static constexpr OxActionKind kKind = {OX_ELEMENT_CREATE_SHORTCUT, OX_FAILURE_STOPS};
  COxActionCreateShortcut() = default;

 protected:
  const char* ElementName() const override { return kKind.elementName; }
  uint32_t ReadAttributes(const COxXmlConfigItem& item) override;
  uint32_t FillDescription(COxText* text) override;
  uint32_t Run(COxSetupInfo* setup) override;

 private:
  uint32_t CreateShortcut();
  uint32_t SaveLink(const wchar_t* shortcutFile, const wchar_t* workingDirectory);

  // A target in the native system folder must be seen as the native file.
  ScopedRedirectionOff redirection_;
  COxText rootPath_;
  COxText subDirectory_;
  COxText name_;
  COxText target_;
  COxText icon_;
  uint32_t iconIndex_ = 0;
  COxText arguments_;
};

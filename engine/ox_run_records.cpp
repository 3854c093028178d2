// Where a run installs, and what it leaves behind for later runs and for
// deployment tools: the install folder chosen on the command line or
// recorded by the last install, the engine's folder record and the standard
// uninstall record.
#include <cstdarg>
#include <string>

#include "core/result_codes.h"
#include "engine/ox_command_line.h"
#include "engine/ox_install_folder.h"
#include "engine/ox_install_records.h"
#include "engine/ox_setup_exec.h"
#include "engine/ox_setup_exec_impl.h"
#include "script/ox_setup_info.h"
#include "script/ox_text.h"
#include "script/ox_xml_config_script.h"
#include "support/ox_common.h"

namespace {

const char kInstallDirName[] = "InstallDir";
const wchar_t kUninstallerName[] = L"uninstall.exe";
const wchar_t kRefusedCaption[] = L"Setup";

// Case is ignored, so "TRUE" counts as true. A missing text, "1" or "yes" counts as false.
bool IsTrue(const COxText& text) { return text.Wide() && OxStrICmpW(text.Wide(), L"true") == 0; }

// A COxText without a wide string gives an empty string here, because building a std::wstring from
// a null pointer is undefined.
std::wstring TextOf(const COxText& text) { return text.Wide() ? text.Wide() : L""; }

}  // namespace

// Null means the switch was absent. A switch given with an empty folder still yields a pointer, to
// an empty string.
const wchar_t* COxSetupExec::CommandLineInstallDir() const {
  return impl_->installDirGiven ? impl_->commandLineInstallDir.c_str() : nullptr;
}

// Without an observer nothing is formatted. The text lives in a buffer on this stack frame, so an
// observer that wants to keep the line must copy it before OnNote returns.
void COxSetupExec::Note(const wchar_t* format, ...) {
  if (!observer_) return;
  wchar_t text[1024];
  va_list args;
  va_start(args, format);
  OxFormatVW(text, 1024, format, args);
  va_end(args);
  observer_->OnNote(text);
}

uint32_t COxSetupExec::CheckCommandLineInstallFolder() {
  if (!impl_->installDirGiven) return OX_OK;
  // The check also fills chosenInstallDir, which ChooseInstallFolder later uses in place of the
  // typed text, so this has to run first.
  const OxInstallFolderProblem problem =
      OxCheckInstallFolder(impl_->commandLineInstallDir, &impl_->chosenInstallDir);
  if (problem == OxInstallFolderProblem::kNone) return OX_OK;
  wchar_t text[1024];
  OxFormatW(text, 1024, L"The install folder given on the command line cannot be used: \"%ls\" %ls.",
            impl_->commandLineInstallDir.c_str(), OxInstallFolderProblemText(problem));
  Tell(text, kRefusedCaption);
  return OX_E_INVALID_ARG;
}

// False means there is no usable record and the caller keeps the script's folder. Modes other than
// install and uninstall never consult the record.
bool COxSetupExec::RecordedInstallFolder(std::wstring* folder) {
  if (setupInfo_->runMode != OX_MODE_INSTALL && setupInfo_->runMode != OX_MODE_UNINSTALL) return false;
  // The code comes from the script, not from setupInfo_, because PrepareSteps fills the product
  // fields only after the folder is chosen.
  COxText code;
  if (script_->GetValue("ProductCode", &code) != OX_OK || !OxProductCodeNamesKey(code.Wide())) return false;
  std::wstring recorded;
  if (OxReadInstallFolderRecord(code.Wide(), &recorded) != OX_OK) return false;
  // A recorded folder passes the same check as a typed one, but a refusal here is only noted and
  // does not end the run.
  const OxInstallFolderProblem problem = OxCheckInstallFolder(recorded, folder);
  if (problem == OxInstallFolderProblem::kNone) return true;
  // The script's own folder is then the one to use, as before any record.
  Note(L"recorded install folder ignored: \"%ls\" %ls", recorded.c_str(),
       OxInstallFolderProblemText(problem));
  return false;
}

uint32_t COxSetupExec::ChooseInstallFolder() {
  std::wstring folder;
  const wchar_t* from = L"the command line";
  if (impl_->installDirGiven) {
    folder = impl_->chosenInstallDir;
  } else if (RecordedInstallFolder(&folder)) {
    from = L"the record of the last install";
  } else {
    return OX_OK;
  }
  // The chosen folder takes the form the script gives its own: a script
  // that writes $(InstallDir)file relies on a trailing backslash.
  COxText scriptFolder;
  const std::wstring current =
      script_->GetValue(kInstallDirName, &scriptFolder) == OX_OK ? TextOf(scriptFolder) : std::wstring();
  if (!current.empty() && current.back() == L'\\') folder += L'\\';
  Note(L"install folder from %ls: %ls", from, folder.c_str());
  if (OxStrICmpW(current.c_str(), folder.c_str()) == 0) return OX_OK;  // nothing to expand again
  // The override must be in place before the second expansion, so that values built from
  // InstallDir pick up the new folder.
  if (!script_->SetOverride(kInstallDirName, folder.c_str())) return OX_E_INVALID_ARG;
  return script_->ExpandVariables();
}

bool COxSetupExec::ScriptAsksForUninstallEntry() const {
  COxText value;
  return script_->GetValue("UninstallEntry", &value) == OX_OK && IsTrue(value);
}

// Other run modes leave the existing records as they are and report success.
uint32_t COxSetupExec::UpdateInstallRecords() {
  if (setupInfo_->runMode == OX_MODE_INSTALL) return RecordInstall();
  if (setupInfo_->runMode == OX_MODE_UNINSTALL) return ForgetInstall();
  return OX_OK;
}

uint32_t COxSetupExec::RecordInstall() {
  const wchar_t* code = setupInfo_->productCode.Wide();
  const std::wstring folder = TextOf(setupInfo_->installDir);
  if (!OxProductCodeNamesKey(code)) {
    Note(L"no install records: the product code cannot name a registry key");
    // An unusable code fails the run only when the script asked for an uninstall entry, since that
    // request cannot be met. Otherwise the missing folder record is tolerated.
    return ScriptAsksForUninstallEntry() ? OX_E_INVALID_DATA : OX_OK;
  }
  uint32_t rc = OX_OK;
  if (!folder.empty()) {
    rc = OxWriteInstallFolderRecord(code, folder.c_str());
    Note(L"install folder recorded: %ls (0x%08X)", folder.c_str(), rc);
    // A failed folder record ends the step here, so no uninstall record is written after it.
    if (rc != OX_OK) return rc;
  }
  if (!ScriptAsksForUninstallEntry()) return OX_OK;

  OxUninstallRecord record;
  record.productCode = code;
  record.displayName = TextOf(setupInfo_->productName);
  COxText text;
  if (script_->GetValue("Version", &text) == OX_OK) record.displayVersion = TextOf(text);
  record.publisher = TextOf(setupInfo_->publisher);
  record.installLocation = folder;
  record.uninstaller = TextOf(setupInfo_->installedUninstaller);
  if (record.uninstaller.empty()) record.uninstaller = folder + L"\\" + kUninstallerName;
  // The icon is the script's DisplayIcon if set, else the first installed program, else the
  // uninstaller.
  if (script_->GetValue("DisplayIcon", &text) == OX_OK && !text.IsEmpty()) {
    record.displayIcon = TextOf(text);
  } else {
    record.displayIcon = TextOf(setupInfo_->firstInstalledProgram);
    if (record.displayIcon.empty()) record.displayIcon = record.uninstaller;
  }
  record.estimatedSizeKb = OxKilobytesOf(setupInfo_->installedBytes);
  record.installDate = OxInstallDateToday();
  if (script_->GetValue("URL", &text) == OX_OK) record.urlInfoAbout = TextOf(text);
  rc = OxWriteUninstallRecord(record);
  Note(L"uninstall record written: %ls%ls, %u KB (0x%08X)", kOxUninstallKeyPrefix, code,
       record.estimatedSizeKb, rc);
  return rc;
}

uint32_t COxSetupExec::ForgetInstall() {
  const wchar_t* code = setupInfo_->productCode.Wide();
  // RecordInstall writes nothing under such a code, so there is nothing to remove.
  if (!OxProductCodeNamesKey(code)) return OX_OK;
  // The folder record goes first. If its removal fails, the uninstall record is left in place and
  // the error is returned.
  uint32_t rc = OxRemoveInstallFolderRecord(code);
  if (rc != OX_OK) {
    Note(L"the install folder record could not be removed (0x%08X)", rc);
    return rc;
  }
  if (!ScriptAsksForUninstallEntry()) return OX_OK;
  rc = OxRemoveUninstallRecord(code);
  Note(L"uninstall record removed: %ls%ls (0x%08X)", kOxUninstallKeyPrefix, code, rc);
  return rc;
}

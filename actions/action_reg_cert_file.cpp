#include "actions/action_reg_cert_file.h"

#include <windows.h>

#include <vector>

#include "actions/cert/ox_cert_store.h"
#include "core/result_codes.h"
#include "script/ox_xml_config_item.h"
#include "support/ox_undo_recorder.h"

namespace {

// The SHA-1 thumbprint of the certificate in the file, and whether the
// store holds it already; false when the file holds no certificate (the
// import then fails on its own, with its own code).
bool ThumbprintOfFile(const wchar_t* path, const wchar_t* storeName, std::vector<uint8_t>* print,
                      bool* present) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  std::vector<uint8_t> bytes(size == INVALID_FILE_SIZE ? 0 : size);
  DWORD read = 0;
  const bool ok = !bytes.empty() && ReadFile(file, bytes.data(), size, &read, nullptr) && read == size;
  CloseHandle(file);
  if (!ok || !OxCertFileThumbprint(bytes.data(), size, print)) return false;
  *present = OxCertRegistryStoreHolds(storeName, *print);
  return true;
}

}  // namespace

uint32_t COxActionRegCertFile::ReadAttributes(const COxXmlConfigItem& item) {
  uint32_t result = ReadRequiredText(item, "Src", &source_);
  if (result != OX_OK) return result;
  result = item.GetAttribute("StoreName", &store_);
  if (result == OX_E_XML_NO_ATTRIBUTE) {
    store_.AssignWide(L"MY");
    return OX_OK;
  }
  if (result != OX_OK) return result;
  return store_.IsEmpty() ? OX_E_INVALID_ARG : OX_OK;
}

uint32_t COxActionRegCertFile::FillDescription(COxText* text) {
  text->Replace(L"$[src]", source_.Wide());
  text->Replace(L"$[store]", store_.Wide());
  return OX_OK;
}

uint32_t COxActionRegCertFile::Run(COxSetupInfo*) {
  // A certificate that was in the store before stays there after an undo.
  if (IOxUndoRecorder* recorder = OxActiveUndoRecorder()) {
    OxUndoEntry entry;
    bool present = false;
    if (ThumbprintOfFile(source_.Wide(), store_.Wide(), &entry.bytes, &present) && !present) {
      entry.kind = OxUndoKind::kCertAdded;
      entry.path = store_.Wide();
      recorder->Record(entry);
    }
  }
  return OxCertImportFile(source_.Wide(), store_.Wide());
}

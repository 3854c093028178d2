#include "engine/ox_package_preparation.h"

#include <cstring>
#include <vector>

#include "actions/fs/ox_copy_package.h"
#include "core/result_codes.h"
#include "package/ox_package.h"
#include "package/ox_package2_extract.h"
#include "package/ox_package2_format.h"
#include "package/ox_package2_source.h"
#include "package/ox_sha256_system.h"
#include "script/ox_script_schema.h"
#include "script/ox_text.h"
#include "script/ox_xml.h"
#include "script/ox_xml_config_script.h"
#include "support/ox_common.h"
#include "support/ox_create_directory_tree.h"

namespace {

std::u16string PackageTextOf(const char* bytes, uint32_t codePage) {
  COxText text(bytes, codePage);
  const wchar_t* wide = text.Wide();
  return wide ? std::u16string(wide, wide + wcslen(wide)) : std::u16string();
}

struct PlanFeed {
  OxInstallPlan* plan;
  uint32_t codePage;
};

void FeedOtherValue(void* context, const char* name, const char* value) {
  (void)name;
  PlanFeed* feed = static_cast<PlanFeed*>(context);
  if (value && *value) feed->plan->AddOtherText(PackageTextOf(value, feed->codePage));
}

bool IsNamed(OxXmlNode* element, const char* tag) {
  const char* name = nullptr;
  return XmlName(element, &name) == OX_OK && name && std::strcmp(name, tag) == 0;
}

bool AttributeText(OxXmlNode* element, const char* name, uint32_t codePage, std::u16string* text) {
  const char* value = nullptr;
  if (XmlAttribute(element, name, &value) != OX_OK || !value) return false;
  *text = PackageTextOf(value, codePage);
  return true;
}

// Every value of the element and its subtree, as other values.
void FeedSubtree(OxXmlNode* element, PlanFeed* feed) {
  XmlVisitValues(element, FeedOtherValue, feed);
  OxXmlNode* child = nullptr;
  for (XmlFirstChildElement(element, &child); child; XmlNextSiblingElement(child, &child))
    FeedSubtree(child, feed);
}

// A step of an action list: File steps as copies, everything else (and
// every attribute of a File step besides its paths) as other values.
void FeedActionList(OxXmlNode* list, PlanFeed* feed) {
  XmlVisitValues(list, FeedOtherValue, feed);
  OxXmlNode* step = nullptr;
  for (XmlFirstChildElement(list, &step); step; XmlNextSiblingElement(step, &step)) {
    if (!IsNamed(step, OX_ELEMENT_FILE)) {
      FeedSubtree(step, feed);
      continue;
    }
    std::u16string source;
    std::u16string destination;
    std::u16string compare;
    bool hasSource = AttributeText(step, "Src", feed->codePage, &source);
    bool hasDestination = AttributeText(step, "Dest", feed->codePage, &destination);
    AttributeText(step, "CmpVer", feed->codePage, &compare);
    bool compareVersions = OxSamePackagePath(compare, u"true");
    if (hasSource && hasDestination && !source.empty() && !destination.empty()) {
      feed->plan->AddFileStep(source, destination, compareVersions);
    } else {
      // A step that will fail: whatever it names stays on disk.
      if (hasSource) feed->plan->AddOtherText(source);
      if (hasDestination) feed->plan->AddOtherText(destination);
    }
    OxXmlNode* child = nullptr;
    for (XmlFirstChildElement(step, &child); child; XmlNextSiblingElement(child, &child))
      FeedSubtree(child, feed);
  }
}

}  // namespace

std::u16string OxFoldPathForCompare(const std::u16string& text) {
  if (text.empty()) return text;
  std::wstring wide(text.begin(), text.end());
  std::wstring folded(wide.size(), L'\0');
  int made = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), int(wide.size()), &folded[0],
                           int(folded.size()), nullptr, nullptr, 0);
  if (made != int(wide.size())) return std::u16string();  // a length change is taken as doubt by the plan
  return std::u16string(folded.begin(), folded.end());
}

bool OxSamePackagePath(const std::u16string& a, const std::u16string& b) {
  return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.c_str()), int(a.size()),
                              reinterpret_cast<const wchar_t*>(b.c_str()), int(b.size()), TRUE) == CSTR_EQUAL;
}

void OxFeedInstallPlan(const COxXmlConfigScript& script, OxInstallPlan* plan) {
  OxXmlNode* document = script.ExpandedDocument();
  PlanFeed feed = {plan, script.CodePage()};
  OxXmlNode* config = nullptr;
  if (!document || XmlFindChildElement(document, "Config", &config) != OX_OK || !config) {
    plan->AddOtherText(u"");
    return;
  }
  // Only steps touch files. The other parts of the script (product fields,
  // variables, texts, description templates) reach a step only through
  // the variables expanded into it, and the dialog shows them as text.
  OxXmlNode* part = nullptr;
  for (XmlFirstChildElement(config, &part); part; XmlNextSiblingElement(part, &part)) {
    if (IsNamed(part, "Action")) FeedActionList(part, &feed);
  }
}

OxPreparedPackage::OxPreparedPackage() = default;
OxPreparedPackage::~OxPreparedPackage() = default;

uint32_t OxPreparedPackage::Problem2(int status, const char* what, int64_t entry) {
  OxPackage2Failure failure;
  failure.status = OxPackage2Status(status);
  failure.what = what ? what : "";
  if (reader2_ && entry >= 0 && size_t(entry) < reader2_->Entries().size())
    failure.entryPath = OxWideFromPackageText(reader2_->Entries()[size_t(entry)].path);
  problem_ = OxDescribePackage2Failure(failure);
  return OxPackage2Result(failure.status);
}

uint32_t OxPreparedPackage::Open(HMODULE module) {
  plan_.reset();
  source_.reset();
  source2_ = nullptr;
  reader2_.reset();
  problem_.clear();
  scriptEntry_ = -1;
  files_ = OxPackageFiles();
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  if (OxMapPackageResource(&bytes, &length, module) != OX_OK) return OX_E_FAIL;
  // The two formats are told apart by their bytes: the second one's magic
  // at both ends can never close a first-format container.
  if (OxIsPackage2(bytes, length)) {
    if (!hasher_) hasher_.reset(new OxSystemSha256());
    reader2_.reset(new OxPackage2Reader());
    OxPackage2Problem problem;
    if (reader2_->Open(bytes, length, *hasher_, &problem) != OxPackage2Status::kOk) {
      const std::string what = OxDescribePackage2Problem(problem);
      return Problem2(int(problem.status), what.c_str(), problem.entry);
    }
    source2_ = new OxPackage2Source(*reader2_, *hasher_, OxSamePackagePath);
    source_.reset(source2_);
    return OX_OK;
  }
  OxThreadAcpNameDecoder decoder;
  std::vector<CFileInfo> entries;
  if (!OxPackageLister(bytes, length, decoder).ListAll(&entries)) return OX_E_INVALID_DATA;
  source_.reset(new OxStoredPackageSource(bytes, length, std::move(entries), OxSamePackagePath));
  return OX_OK;
}

uint32_t OxPreparedPackage::WriteScript(const std::wstring& workDirectory, const wchar_t* scriptPath) {
  const std::vector<CFileInfo>& entries = source_->Entries();
  // Nothing is written from a package with one hostile name.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].safeNames || !OxIsSafeEntryPath(entries[i].path)) {
      if (reader2_)
        return Problem2(int(OxPackage2Status::kDamaged),
                        "a name on its path is not a plain Windows file name", int64_t(i));
      return OX_E_FAIL;
    }
  }
  const std::u16string wanted(scriptPath, scriptPath + wcslen(scriptPath));
  // The last of entries that Windows takes for one file is the one an
  // extraction of everything would leave.
  for (size_t i = 0; i < entries.size(); ++i)
    if (!(entries[i].flags & OX_PACKAGE_DIRECTORY_FLAG) && OxSamePackagePath(entries[i].path, wanted))
      scriptEntry_ = long(i);
  if (scriptEntry_ < 0) return OX_OK;
  if (WriteEntries(workDirectory, std::vector<size_t>(1, size_t(scriptEntry_)))) return OX_OK;
  if (source2_) {
    const OxPackage2Problem& problem = source2_->LastProblem();
    if (problem.status != OxPackage2Status::kOk) {
      const std::string what = OxDescribePackage2Problem(problem);
      return Problem2(int(problem.status), what.c_str(), problem.entry);
    }
  }
  return OX_E_FAIL;
}

uint32_t OxPreparedPackage::WriteWorkFiles(const std::wstring& workDirectory,
                                           const COxXmlConfigScript& script) {
  const std::vector<CFileInfo>& entries = source_->Entries();
  std::u16string work(workDirectory.begin(), workDirectory.end());
  plan_.reset(new OxInstallPlan(work, entries, OxFoldPathForCompare));
  OxFeedInstallPlan(script, plan_.get());
  plan_->Finish(source_.get());
  std::vector<bool> keep(entries.size(), false);
  std::vector<size_t> kept;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (plan_->MustExtract(i) && long(i) != scriptEntry_) {
      keep[i] = true;
      kept.push_back(i);
    }
  }
  if (reader2_) {
    const uint32_t rc = VerifyAndWrite(workDirectory, keep);
    if (rc != OX_OK) return rc;
  } else if (!WriteEntries(workDirectory, kept)) {
    return OX_E_FAIL;
  }
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  files_.source = source_.get();
  files_.plan = plan_.get();
  files_.writeTime = (uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return OX_OK;
}

const OxPackageFiles* OxPreparedPackage::Files() const {
  return plan_ && plan_->DirectCount() > 0 ? &files_ : nullptr;
}

size_t OxPreparedPackage::EntryCount() const { return source_ ? source_->Entries().size() : 0; }

size_t OxPreparedPackage::DirectCount() const { return plan_ ? plan_->DirectCount() : 0; }

namespace {

// The work directory followed directly by the entry's path, as the script's
// paths expect it, and the folder that must exist for it (with its trailing
// backslash, so that a name without a dot is never taken for a folder).
std::wstring TargetOf(const std::wstring& workDirectory, const std::u16string& path) {
  return workDirectory + std::wstring(path.begin(), path.end());
}

std::wstring FolderOf(const std::wstring& target, bool folder) {
  return folder ? target : target.substr(0, target.rfind(L'\\') + 1);
}

}  // namespace

uint32_t OxPreparedPackage::VerifyAndWrite(const std::wstring& workDirectory, const std::vector<bool>& keep) {
  OxPackage2Failure failure;
  const uint32_t rc = OxWritePackage2Entries(*reader2_, *hasher_, workDirectory, &keep, &failure);
  if (rc != OX_OK) {
    problem_ = OxDescribePackage2Failure(failure);
    return rc;
  }
  // Every byte of the payload has now matched its SHA-256, so the File
  // steps' second decoding needs neither the hash nor a temporary name.
  source2_->MarkVerified();
  return OX_OK;
}

bool OxPreparedPackage::WriteEntries(const std::wstring& workDirectory,
                                     const std::vector<size_t>& indices) const {
  // The driver's own fresh folder: absolute, ending with a backslash.
  if (workDirectory.size() < 4 || workDirectory.back() != L'\\') return false;
  const std::vector<CFileInfo>& entries = source_->Entries();
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  std::wstring madeFolder;
  for (size_t index : indices) {
    const CFileInfo& entry = entries[index];
    const bool folder = (entry.flags & OX_PACKAGE_DIRECTORY_FLAG) != 0;
    const std::wstring target = TargetOf(workDirectory, entry.path);
    const std::wstring parent = FolderOf(target, folder);
    if (parent != madeFolder) {
      if (OxCreateDirectoryTree(parent.c_str()) != OX_OK) return false;
      madeFolder = parent;
    }
    if (folder) continue;
    // The same writer as a File step's: no half-written file stays, and
    // bytes checked at their end never stand under the entry's name
    // before the check passed.
    if (!OxPackageCopySource(*source_, entry, now).CopyTo(target.c_str(), FALSE)) return false;
  }
  return true;
}

/*
 * Turns a list of paths and bytes into a runnable installer for tests. Build grows a tree of
 * OxPackItem from the backslash-separated paths, has OxWritePackage serialise it into a memory
 * sink and hands the bytes to BuildWithContainer, which copies the host executable and stores them
 * in the copy as a resource. A test that wants a malformed container calls BuildWithContainer
 * directly and skips the packing. Script and Attr only produce text: the XML setup script, and
 * paths escaped for its attributes.
 */
#include "tests/engine/installer_builder.h"

#include <windows.h>

#include "package/ox_package.h"
#include "package/ox_package_writer.h"
#include "tests/common/ox_test_env.h"

namespace installer {
namespace {

// File items carry their bytes in `source`.
class InlineContent : public OxPackContent {
 public:
  bool Copy(const OxPackItem& file, OxPackSink& sink, std::string* error) override {
    if (sink.Write(file.source.data(), file.source.size())) return true;
    *error = "write failed";
    return false;
  }
};

// The result points into the vector, so it holds only until the next push_back on that same
// vector. Add goes straight down and appends only to deeper levels, which keeps its current
// pointer valid.
OxPackItem* ChildDirectory(std::vector<OxPackItem>* children, const std::string& name) {
  for (OxPackItem& item : *children) {
    if (item.directory && item.name == name) return &item;
  }
  OxPackItem directory;
  directory.name = name;
  directory.directory = true;
  children->push_back(directory);
  return &children->back();
}

void Add(std::vector<OxPackItem>* root, const PackedFile& file) {
  std::vector<OxPackItem>* level = root;
  std::string rest = file.path;
  // For "PackageFiles\Payload\readme.txt" the loop enters PackageFiles, then Payload, and leaves
  // "readme.txt" in rest as the name of the file.
  for (size_t slash; (slash = rest.find('\\')) != std::string::npos; rest = rest.substr(slash + 1)) {
    level = &ChildDirectory(level, rest.substr(0, slash))->children;
  }
  OxPackItem item;
  item.name = rest;
  item.size = file.bytes.size();
  item.source = file.bytes;
  level->push_back(item);
}

}  // namespace

std::wstring HostPath() { return oxtest::BinaryDir() + L"engine_host.exe"; }

bool Build(const std::wstring& host, const std::wstring& target, const std::vector<PackedFile>& files) {
  std::vector<OxPackItem> root;
  for (const PackedFile& file : files) Add(&root, file);
  InlineContent content;
  OxMemoryPackSink sink;
  std::string error;
  if (!OxWritePackage(root, content, sink, &error)) return false;
  return BuildWithContainer(host, target, sink.bytes);
}

bool BuildWithContainer(const std::wstring& host, const std::wstring& target, const std::string& container) {
  OxMemoryPackSink sink;
  sink.bytes = container;
  if (!CopyFileW(host.c_str(), target.c_str(), FALSE)) return false;
  HANDLE update = BeginUpdateResourceW(target.c_str(), FALSE);
  if (!update) return false;
  const BOOL added = UpdateResourceW(
      update, MAKEINTRESOURCEW(OX_PACKAGE_RESOURCE_TYPE), MAKEINTRESOURCEW(OX_PACKAGE_RESOURCE_NAME),
      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), const_cast<char*>(sink.bytes.data()),
      static_cast<DWORD>(sink.bytes.size()));
  // The second argument tells Windows to discard the update, so a failed add still closes the
  // handle but writes nothing. Success needs both the add and the commit.
  return EndUpdateResourceW(update, !added) && added;
}

std::string Script(const std::string& productCode, const std::string& version, const std::string& install,
                   const std::string& uninstall, const std::string& installFinish,
                   const std::string& uninstallFinish) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<Config name=\"run test\">\n"
      "  <SetupInfo>\n"
      "    <ProductCode>" +
      productCode +
      "</ProductCode>\n"
      "    <ProductName>Run Test</ProductName>\n"
      "    <Publisher>Test Publisher</Publisher>\n"
      "    <Version>" +
      version +
      "</Version>\n"
      "    <InstallDir>C:\\RunTest</InstallDir>\n"
      "  </SetupInfo>\n"
      "  <ActionDescString>\n";
  for (const char* name : {"File", "DelFile", "DelDir", "KillProcess"}) {
    text += std::string("    <") + name + "><zh_cn>" + name + "</zh_cn><zh_tw>" + name + "</zh_tw><en_us>" +
            name + "</en_us></" + name + ">\n";
  }
  // The four lists go in as raw XML. Callers must escape the paths inside them with Attr, or an
  // ampersand in a folder name breaks the script.
  text +=
      "  </ActionDescString>\n"
      "  <Action name=\"Insall\">" +
      install +
      "</Action>\n"
      "  <Action name=\"Install Finish\">" +
      installFinish +
      "</Action>\n"
      "  <Action name=\"Uninstall\">" +
      uninstall +
      "</Action>\n"
      "  <Action name=\"Uninstall Finish\">" +
      uninstallFinish +
      "</Action>\n"
      "</Config>\n";
  return text;
}

std::string Attr(const std::wstring& path) {
  std::string text;
  for (char c : oxtest::Narrow(path)) {
    if (c == '&')
      text += "&amp;";
    else if (c == '"')
      text += "&quot;";
    else if (c == '<')
      text += "&lt;";
    else
      text += c;
  }
  return text;
}

}  // namespace installer

// Makes an installer for a whole-run test: a copy of the test host with a
// package resource holding the given files.
#pragma once

#include <string>
#include <vector>

namespace installer {

struct PackedFile {
  std::string path;  // inside the package, '\\'-separated: "PackageFiles\\SetupScript.xml"
  std::string bytes;
};

// Copies host to target and stores the package of files as its resource.
bool Build(const std::wstring& host, const std::wstring& target, const std::vector<PackedFile>& files);

// The same with container bytes as they are (a damaged or hostile one).
bool BuildWithContainer(const std::wstring& host, const std::wstring& target, const std::string& container);

// The test host built beside the test binary.
std::wstring HostPath();

// A script with the given product code and version and the four lists.
std::string Script(const std::string& productCode, const std::string& version, const std::string& install,
                   const std::string& uninstall, const std::string& installFinish = "",
                   const std::string& uninstallFinish = "");

// Escapes a Windows path for an XML attribute.
std::string Attr(const std::wstring& path);

}  // namespace installer

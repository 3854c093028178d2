// What a package manifest says about the product, read from the installer's
// own setup script (SetupInfo), so the manifest and the installer agree.
#pragma once

#include <string>

struct OxpackProduct {
  std::string productCode;  // all UTF-8
  std::string productName;
  std::string publisher;
  std::string version;  // as the script writes it: the uninstall record's DisplayVersion
  std::string url;      // empty when the script has none
};

// The bytes of PackageFiles\SetupScript.xml inside an installer (or a bare
// container); false with a message naming the file.
bool OxpackReadInstallerScript(const std::string& installer, std::string* script);
// The SetupInfo fields, with $(name) references to the script's own values
// resolved; false with a message when one is missing or needs a value that
// only the running installer knows.
bool OxpackReadProduct(const std::string& installer, const std::string& script, OxpackProduct* product);

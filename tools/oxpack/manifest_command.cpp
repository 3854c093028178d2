// oxpack manifest: the three files of a package manifest for the Windows
// package manager (schema 1.6.0) for an installer built by oxpack: the
// version, installer and default-locale files. The product's fields come from
// the installer's own script, the switches and return codes from what the
// engine takes and answers, the hash from the installer file as given (sign
// it first: signing changes the bytes).
//
// Built where yaml-cpp and OpenSSL's libcrypto are (the Linux packer); the
// Windows packer says so instead.
#include <stdio.h>
#include <string.h>

#include <openssl/evp.h>
#include <yaml-cpp/yaml.h>

#include <regex>
#include <string>
#include <vector>

#include "tools/oxpack/manifest_product.h"
#include "tools/oxpack/output_file.h"
#include "tools/oxpack/oxpack_commands.h"
#include "tools/oxpack/tool_platform.h"

namespace {

const char kManifestVersion[] = "1.6.0";
const char kLocale[] = "en-US";

// The rules of the schema for the fields whose values come from outside.
const char kIdentifierPattern[] =
    "^[^\\.\\s\\\\/:\\*\\?\"<>\\|\\x01-\\x1f]{1,32}(\\.[^\\.\\s\\\\/:\\*\\?\"<>\\|\\x01-\\x1f]{1,32}){1,7}$";
const char kVersionPattern[] = "^[^\\\\/:\\*\\?\"<>\\|\\x01-\\x1f]+$";
const char kUrlPattern[] = "^([Hh][Tt][Tt][Pp][Ss]?)://.+$";

struct Inputs {
  std::string installer;
  std::string url;
  std::string id;
  std::string out;
  std::string license;
  std::string description;
};

bool Matches(const std::string& text, const char* pattern) {
  return std::regex_search(text, std::regex(pattern, std::regex::ECMAScript));
}

// Unicode characters, as the schema counts lengths.
size_t Characters(const std::string& utf8) {
  size_t count = 0;
  for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
  return count;
}

bool LengthBetween(const std::string& what, const std::string& text, size_t low, size_t high) {
  const size_t n = Characters(text);
  if (n >= low && n <= high) return true;
  OxpackError("manifest: " + what + " must have " + std::to_string(low) + " to " + std::to_string(high) +
              " characters: \"" + text + "\"");
  return false;
}

// "Fernleaf Software" and "Quillbox" give "FernleafSoftware.Quillbox".
std::string DefaultIdentifier(const OxpackProduct& product) {
  auto part = [](const std::string& text) {
    std::string kept;
    for (unsigned char c : text) {
      if (c > 0x20 && !strchr(".\\/:*?\"<>|", c)) kept += char(c);
    }
    return kept;
  };
  return part(product.publisher) + "." + part(product.productName);
}

bool Sha256OfFile(const std::string& path, std::string* hex) {
  std::string bytes;
  if (!OxpackReadFile(path, &bytes)) return false;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr)) {
    OxpackError(path + ": the SHA-256 of the file could not be computed");
    return false;
  }
  static const char kDigits[] = "0123456789ABCDEF";
  hex->clear();
  for (unsigned int i = 0; i < length; ++i) {
    *hex += kDigits[digest[i] >> 4];
    *hex += kDigits[digest[i] & 15];
  }
  return true;
}

// Every value that comes from outside (the script, the options, the hash)
// is quoted: unquoted, a version such as 2.1 or a hash of digits and one E
// would be read back as a number, and "yes" as a truth value.
void Text(YAML::Emitter& out, const char* key, const std::string& value) {
  out << YAML::Key << key << YAML::Value << YAML::DoubleQuoted << value;
}

// The schema's own words (enumerations, switches) stay plain.
void Plain(YAML::Emitter& out, const char* key, const std::string& value) {
  out << YAML::Key << key << YAML::Value << value;
}

void Head(YAML::Emitter& out, const std::string& id, const std::string& version) {
  Text(out, "PackageIdentifier", id);
  Text(out, "PackageVersion", version);
}

void Tail(YAML::Emitter& out, const char* type) {
  Plain(out, "ManifestType", type);
  Plain(out, "ManifestVersion", kManifestVersion);
}

std::string VersionFile(const std::string& id, const OxpackProduct& product) {
  YAML::Emitter out;
  out << YAML::BeginMap;
  Head(out, id, product.version);
  Plain(out, "DefaultLocale", kLocale);
  Tail(out, "version");
  out << YAML::EndMap;
  return out.c_str();
}

std::string LocaleFile(const std::string& id, const OxpackProduct& product, const Inputs& inputs) {
  YAML::Emitter out;
  out << YAML::BeginMap;
  Head(out, id, product.version);
  Plain(out, "PackageLocale", kLocale);
  Text(out, "Publisher", product.publisher);
  Text(out, "PackageName", product.productName);
  Text(out, "License", inputs.license);
  Text(out, "ShortDescription", inputs.description);
  Tail(out, "defaultLocale");
  out << YAML::EndMap;
  return out.c_str();
}

// What the engine answers, as the package manager should read it. 3010 is a
// success that needs a restart: listed once, as rebootRequiredToFinish,
// since the package manager refuses a code that is both an expected return
// code and a success code.
struct ReturnCode {
  int code;
  const char* response;
};
const ReturnCode kReturnCodes[] = {
    {1602, "cancelledByUser"},
    {1618, "installInProgress"},
    {3010, "rebootRequiredToFinish"},
    {1603, "contactSupport"},
};

std::string InstallerFile(const std::string& id, const OxpackProduct& product, const Inputs& inputs,
                          const std::string& sha256) {
  YAML::Emitter out;
  out << YAML::BeginMap;
  Head(out, id, product.version);
  Plain(out, "InstallerType", "exe");
  Plain(out, "Scope", "machine");
  out << YAML::Key << "InstallModes" << YAML::Value << YAML::BeginSeq << "interactive"
      << "silent"
      << "silentWithProgress" << YAML::EndSeq;
  out << YAML::Key << "InstallerSwitches" << YAML::Value << YAML::BeginMap;
  Plain(out, "Silent", "/S");
  Plain(out, "SilentWithProgress", "/S");
  Plain(out, "Log", "/LOG=\"<LOGPATH>\"");
  Plain(out, "InstallLocation", "/D=\"<INSTALLPATH>\"");
  out << YAML::EndMap;
  out << YAML::Key << "ExpectedReturnCodes" << YAML::Value << YAML::BeginSeq;
  for (const ReturnCode& code : kReturnCodes) {
    out << YAML::BeginMap << YAML::Key << "InstallerReturnCode" << YAML::Value << code.code;
    Plain(out, "ReturnResponse", code.response);
    out << YAML::EndMap;
  }
  out << YAML::EndSeq;
  Plain(out, "ElevationRequirement", "elevatesSelf");
  Text(out, "ProductCode", product.productCode);
  out << YAML::Key << "AppsAndFeaturesEntries" << YAML::Value << YAML::BeginSeq << YAML::BeginMap;
  Text(out, "DisplayName", product.productName);
  Text(out, "Publisher", product.publisher);
  Text(out, "DisplayVersion", product.version);
  Text(out, "ProductCode", product.productCode);
  out << YAML::EndMap << YAML::EndSeq;
  out << YAML::Key << "Installers" << YAML::Value << YAML::BeginSeq << YAML::BeginMap;
  Plain(out, "Architecture", "x86");
  Text(out, "InstallerUrl", inputs.url);
  Text(out, "InstallerSha256", sha256);
  out << YAML::EndMap << YAML::EndSeq;
  Tail(out, "installer");
  out << YAML::EndMap;
  return out.c_str();
}

std::string WithHeader(const char* type, const std::string& body) {
  return std::string(
             "# Written by oxpack manifest.\n# yaml-language-server: "
             "$schema=https://aka.ms/winget-manifest.") +
         type + "." + kManifestVersion + ".schema.json\n\n" + body + "\n";
}

bool WriteText(const std::string& path, const std::string& text) {
  OxpackOutputFile file(path);
  if (!file.Open()) return false;
  const bool written = fwrite(text.data(), 1, text.size(), file.Stream()) == text.size();
  return file.Finish(written, "writing failed");
}

bool CheckInputs(const Inputs& inputs, const OxpackProduct& product, const std::string& id) {
  if (!Matches(id, kIdentifierPattern)) {
    OxpackError("manifest: \"" + id +
                "\" is not a package identifier (Publisher.Name: 2 to 8 parts of 1 to 32 "
                "characters without blanks or \\/:*?\"<>|); give one with --id");
    return false;
  }
  if (id.size() > 128 || !Matches(product.version, kVersionPattern) || product.version.size() > 128) {
    OxpackError("manifest: the script's Version \"" + product.version + "\" cannot be a package version");
    return false;
  }
  if (!Matches(inputs.url, kUrlPattern) || inputs.url.size() > 2048) {
    OxpackError("manifest: --url must be an http:// or https:// address of at most 2048 characters");
    return false;
  }
  return LengthBetween("the script's Publisher", product.publisher, 2, 256) &&
         LengthBetween("the script's ProductName", product.productName, 2, 256) &&
         LengthBetween("the script's ProductCode", product.productCode, 1, 255) &&
         LengthBetween("--license", inputs.license, 3, 512) &&
         LengthBetween("--description", inputs.description, 3, 256);
}

}  // namespace

int OxpackManifest(const std::vector<std::string>& words) {
  OxpackOptions options(words, {"installer", "url", "id", "out", "license", "description"}, "manifest");
  if (!options.Ok()) return OXPACK_USAGE;
  for (const char* required : {"installer", "url", "out", "license", "description"}) {
    if (!options.Has(required) || options.Get(required).empty() || !options.Plain().empty()) {
      OxpackError(std::string("manifest: usage: oxpack manifest --installer SETUP.exe --url URL --out DIR "
                              "--license TEXT --description TEXT [--id Publisher.Name] (--") +
                  required + " is missing; the schema needs every one of them)");
      return OXPACK_USAGE;
    }
  }
  Inputs inputs;
  inputs.installer = options.Get("installer");
  inputs.url = options.Get("url");
  inputs.out = options.Get("out");
  inputs.license = options.Get("license");
  inputs.description = options.Get("description");

  std::string script;
  OxpackProduct product;
  if (!OxpackReadInstallerScript(inputs.installer, &script) ||
      !OxpackReadProduct(inputs.installer, script, &product))
    return OXPACK_FAILED;
  const std::string id = options.Has("id") ? options.Get("id") : DefaultIdentifier(product);
  if (!CheckInputs(inputs, product, id)) return OXPACK_USAGE;
  std::string sha256;
  if (!Sha256OfFile(inputs.installer, &sha256)) return OXPACK_FAILED;

  if (!OxpackMakeDirectories(inputs.out)) {
    OxpackError(inputs.out + ": cannot create the directory");
    return OXPACK_FAILED;
  }
  const std::string base = inputs.out + OxToolSeparator() + id;
  const struct {
    std::string path;
    std::string text;
  } files[] = {
      {base + ".yaml", WithHeader("version", VersionFile(id, product))},
      {base + ".installer.yaml", WithHeader("installer", InstallerFile(id, product, inputs, sha256))},
      {base + ".locale." + kLocale + ".yaml", WithHeader("defaultLocale", LocaleFile(id, product, inputs))},
  };
  for (const auto& file : files) {
    if (!WriteText(file.path, file.text)) return OXPACK_FAILED;
    OxToolPrint(file.path + "\n");
  }
  return OXPACK_OK;
}

#!/usr/bin/env bash
# oxpack manifest: the three files checked against the rules of the
# published schema for the fields written (tests/fixtures/oxpack/
# manifest-schema), their values against the installer, the same bytes for
# the same input, and the errors an author meets.
set -u
. "$OX_SOURCE_DIR/tests/tools/oxpack/oxpack_test_lib.sh"
oxpack=$OX_BUILD_NATIVE/tools/oxpack/oxpack
fixtures=$OX_SOURCE_DIR/tests/fixtures/oxpack
stub=${OX_BUILD_WIN:-}/app/OxSetupNew.exe
cd "$scratch"

# An installer when the engine is built, else the bare container (which the
# command reads the same way).
cp -r "$fixtures/manifest-product" tree
if [ -f "$stub" ]; then
  "$oxpack" build --no-check --stub "$stub" --dir tree --out setup.exe >/dev/null
else
  "$oxpack" pack --no-check --dir tree --out setup.exe >/dev/null
fi
check "the installer is made" [ -s setup.exe ]

url=https://downloads.fernleaf.example/quillbox/2.5/quillbox-setup.exe
manifest() { "$oxpack" manifest --installer setup.exe --url "$url" --license "Proprietary" \
  --description "Notes that stay in sync" "$@"; }
check "manifest exits 0" manifest --out m1 >printed.txt
check "it names the three files" [ "$(wc -l <printed.txt)" = 3 ]
check "with --id" manifest --out m2 --id Fernleaf.Quillbox >/dev/null
manifest --out m3 --id Fernleaf.Quillbox >/dev/null
check "the same input, the same bytes" diff -r m2 m3
# An installer of the first package format reads the same.
if [ -f "$stub" ]; then
  "$oxpack" build --no-check --format 1 --stub "$stub" --dir tree --out setup1.exe >/dev/null
else
  "$oxpack" pack --no-check --format 1 --dir tree --out setup1.exe >/dev/null
fi
"$oxpack" manifest --installer setup1.exe --url "$url" --license Proprietary \
  --description "Notes that stay in sync" --id Fernleaf.Quillbox --out m4 >/dev/null
check "the first format: the same product" cmp -s m2/Fernleaf.Quillbox.locale.en-US.yaml m4/Fernleaf.Quillbox.locale.en-US.yaml
check "  and version file" cmp -s m2/Fernleaf.Quillbox.yaml m4/Fernleaf.Quillbox.yaml

# Every file against the schema and the installer it describes.
python3 - "$fixtures/manifest-schema" m1 m2 setup.exe "$url" <<'PY' || failed=$((failed + 1))
import hashlib, json, os, sys
import jsonschema, yaml
schemas, first, second, installer, url = sys.argv[1:]
problems = []
def expect(ok, what):
    if not ok:
        problems.append(what)
def load(folder, name):
    with open(os.path.join(folder, name), encoding="utf-8") as f:
        return yaml.safe_load(f)
def validate(document, kind):
    schema = json.load(open(os.path.join(schemas, kind + ".schema.json")))
    errors = list(jsonschema.Draft7Validator(schema).iter_errors(document))
    expect(not errors, "%s: %s" % (kind, "; ".join(e.message for e in errors)))
    return not errors

# Without --id: Publisher.ProductName without what an identifier cannot hold.
for folder, ident in ((first, "yes.QuillboxCaféEdition"), (second, "Fernleaf.Quillbox")):
    files = sorted(os.listdir(folder))
    expect(files == sorted([ident + ".yaml", ident + ".installer.yaml", ident + ".locale.en-US.yaml"]),
           "%s: the three files, got %s" % (folder, files))
    if len(files) != 3:
        continue
    base = ident
    version = load(folder, base + ".yaml")
    installer_doc = load(folder, base + ".installer.yaml")
    locale = load(folder, base + ".locale.en-US.yaml")
    for doc, kind in ((version, "version"), (installer_doc, "installer"), (locale, "defaultLocale")):
        validate(doc, kind)
        expect(doc["PackageVersion"] == "2.5", "%s: the version stays text: %r" % (kind, doc["PackageVersion"]))
        expect(doc["ManifestVersion"] == "1.6.0", kind + ": ManifestVersion")
        expect(doc["PackageIdentifier"] == ident, kind + ": the identifier")
    expect(version["DefaultLocale"] == "en-US", "DefaultLocale")
    expect(locale["Publisher"] == "yes" and locale["PackageName"] == "Quillbox: Café Edition",
           "publisher and name from the script: %r %r" % (locale["Publisher"], locale["PackageName"]))
    expect(locale["License"] == "Proprietary" and locale["ShortDescription"] == "Notes that stay in sync",
           "--license and --description")
    i = installer_doc
    expect(i["InstallerType"] == "exe" and i["Scope"] == "machine" and i["ElevationRequirement"] == "elevatesSelf",
           "type, scope, elevation")
    expect(i["InstallModes"] == ["interactive", "silent", "silentWithProgress"], "install modes")
    expect(i["InstallerSwitches"] == {"Silent": "/S", "SilentWithProgress": "/S", "Log": '/LOG="<LOGPATH>"',
                                      "InstallLocation": '/D="<INSTALLPATH>"'}, "switches: %r" % i["InstallerSwitches"])
    codes = {c["InstallerReturnCode"]: c["ReturnResponse"] for c in i["ExpectedReturnCodes"]}
    expect(codes == {1602: "cancelledByUser", 1618: "installInProgress", 3010: "rebootRequiredToFinish",
                     1603: "contactSupport"}, "return codes: %r" % codes)
    # The package manager refuses a code listed both as expected and as a success.
    expect(not set(i.get("InstallerSuccessCodes", [])) & set(codes), "no code in both lists")
    code = "{0C7D2B9E-41A6-4F3B-9E58-2D6A1C3B7F90}"
    expect(i["ProductCode"] == code, "ProductCode")
    expect(i["AppsAndFeaturesEntries"] == [{"DisplayName": "Quillbox: Café Edition", "Publisher": "yes",
                                            "DisplayVersion": "2.5", "ProductCode": code}], "apps and features")
    digest = hashlib.sha256(open(installer, "rb").read()).hexdigest().upper()
    expect(i["Installers"] == [{"Architecture": "x86", "InstallerUrl": url, "InstallerSha256": digest}],
           "installers: %r" % i["Installers"])

# The schema the test holds does catch a wrong field.
bad = load(second, "Fernleaf.Quillbox.installer.yaml")
bad["Scope"] = "everyone"
schema = json.load(open(os.path.join(schemas, "installer.schema.json")))
expect(list(jsonschema.Draft7Validator(schema).iter_errors(bad)), "a wrong Scope is caught")
bad = load(second, "Fernleaf.Quillbox.locale.en-US.yaml")
del bad["License"]
schema = json.load(open(os.path.join(schemas, "defaultLocale.schema.json")))
expect(list(jsonschema.Draft7Validator(schema).iter_errors(bad)), "a missing License is caught")
for p in problems:
    print("FAIL: " + p)
sys.exit(1 if problems else 0)
PY
[ $? = 0 ] && pass

# What an author gets wrong.
"$oxpack" manifest --installer setup.exe --url "$url" --out e1 --description "Notes" 2>err.txt
check "--license missing: usage" [ $? = 2 ]
check "  says which" grep -q -- '--license is missing' err.txt
manifest --out e2 --id "Fernleaf Quillbox" 2>err.txt
check "an identifier with a blank is refused" [ $? = 2 ]
manifest --out e3 --id Quillbox 2>err.txt
check "an identifier of one part is refused" [ $? = 2 ]
"$oxpack" manifest --installer setup.exe --url ftp://x/setup.exe --license Proprietary --description Notes --out e4 2>err.txt
check "an ftp address is refused" [ $? = 2 ]
check "nothing written for a refused run" [ ! -e e2 ] && [ ! -e e3 ] && [ ! -e e4 ]
sed -i 's|<Publisher>yes</Publisher>|<Publisher>$(pf32)</Publisher>|' tree/PackageFiles/SetupScript.xml
"$oxpack" pack --no-check --dir tree --out runtime.pkg >/dev/null
"$oxpack" manifest --installer runtime.pkg --url "$url" --license Proprietary --description Notes --out e5 2>err.txt
check "a value known only at run time fails" [ $? = 1 ]
check "  and says which" grep -q 'Publisher uses $(pf32)' err.txt
finish

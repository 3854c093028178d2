#!/usr/bin/env bash
# The examples printed in the script reference are the fixtures that
# test_docs_examples loads, byte for byte, and every fixture is printed: a
# block marked <!-- fixture: NAME --> must equal tests/fixtures/docs/NAME.
exec python3 - "$OX_SOURCE_DIR" <<'PY'
import os, re, sys
root = sys.argv[1]
doc_path = os.path.join(root, "docs", "script-reference.md")
fixtures = os.path.join(root, "tests", "fixtures", "docs")
text = open(doc_path, encoding="utf-8").read()
blocks = re.findall(r"<!-- fixture: ([\w.-]+) -->\n```xml\n(.*?)```\n", text, re.S)
passed = failed = 0
def check(ok, message):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print("FAIL: " + message)
seen = set()
for name, body in blocks:
    seen.add(name)
    path = os.path.join(fixtures, name)
    check(os.path.exists(path), "the reference prints %s, which is not a fixture" % name)
    if os.path.exists(path):
        check(open(path, encoding="utf-8").read() == body, "the reference's copy of %s differs from the fixture" % name)
unmarked = len(re.findall(r"^```xml$", text, re.M)) - len(blocks)
check(unmarked == 0, "%d xml block(s) in the reference are not fixtures" % unmarked)
for name in sorted(os.listdir(fixtures)):
    check(name in seen, "fixture %s is not printed in the reference" % name)
# The first script and the demo's scripts have every dialog text in all three
# languages: a text missing for the system's language closes the dialog there.
import xml.etree.ElementTree as ET
dialog_texts = ["IDS_MAIN_UI_INSTALL_TITLE", "IDS_MAIN_UI_UNINSTALL_TITLE", "IDS_WELCOME_INSTALL",
                "IDS_WELCOME_UNINSTALL", "IDS_BTN_INSTALL", "IDS_BTN_UNINSTALL", "IDS_BTN_CANCEL",
                "IDS_BTN_FININSH", "IDS_TIP_INSTALLING_PRODUCT", "IDS_TIP_UNINSTALLING_PRODUCT",
                "IDS_INSTALL_OK", "IDS_INSTALL_FAILED", "IDS_UNINSTALL_OK", "IDS_UNINSTALL_FAILED",
                "IDS_INSTANCE_EXISTED", "IDS_INSTAL_EQUAL_WARNING", "IDS_INSTAL_HIGHER_WARNING"]
scripts = [("tests/fixtures/docs/minimal.xml", "utf-8"),
           ("examples/demo/package/PackageFiles/SetupScript.xml", "utf-8"),
           ("examples/demo/SetupScript-gbk.xml", "gbk")]
for rel, encoding in scripts:
    text = open(os.path.join(root, rel), encoding=encoding).read()
    text = re.sub(r'encoding="[^"]*"', 'encoding="utf-8"', text, count=1)
    config = ET.fromstring(text.encode("utf-8"))
    strings = config.find("CustomString")
    for name in dialog_texts:
        entry = strings.find(name) if strings is not None else None
        langs = sorted(child.tag for child in entry) if entry is not None else []
        check(langs == ["en_us", "zh_cn", "zh_tw"], "%s: %s has languages %s" % (rel, name, langs))
# The GBK copy of the demo script says what the UTF-8 one says.
def script_body(rel, encoding):
    lines = open(os.path.join(root, rel), encoding=encoding).read().splitlines()
    return [l for l in lines[1:] if "SetupScript" not in l]   # the declaration and the line naming the other copy
check(script_body("examples/demo/package/PackageFiles/SetupScript.xml", "utf-8") ==
      script_body("examples/demo/SetupScript-gbk.xml", "gbk"),
      "examples/demo/SetupScript-gbk.xml is not the same script as the UTF-8 one")
print("docs: %d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
PY

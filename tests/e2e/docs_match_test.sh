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
print("docs: %d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
PY

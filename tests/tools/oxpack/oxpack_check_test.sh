#!/usr/bin/env bash
# oxpack check from the outside: the table of broken scripts, each with the
# exact message at its line and column; the shipped scripts without a
# message; pack and build of a broken package leave no output file; the
# schema of docs/ validates every script that is meant to be valid.
set -u
. "$OX_SOURCE_DIR/tests/tools/oxpack/oxpack_test_lib.sh"
oxpack=$OX_BUILD_NATIVE/tools/oxpack/oxpack
base=$OX_SOURCE_DIR/tests/fixtures/check/base.xml
cd "$scratch"

# A package for the base script: the files its steps copy.
make_package() {
  rm -rf "$1"; mkdir -p "$1/PackageFiles/data"
  : >"$1/PackageFiles/app.exe"; : >"$1/PackageFiles/data/a.txt"
}

make_package pkg
cp "$base" pkg/PackageFiles/SetupScript.xml
check "the base script is clean" eval '[ -z "$(cd pkg && "$oxpack" check . 2>&1)" ]'

# Each case: mutate the base, check, compare. Done in one pass of python so
# the table stays a table.
python3 - "$OX_SOURCE_DIR/tests/tools/oxpack/check_cases.txt" "$base" "$oxpack" >cases.out 2>&1 <<'PY'
import os, subprocess, sys, shutil
table, base, oxpack = sys.argv[1:4]
raw = open(base, 'rb').read()
def unescape(text):
    # \n a line break, \xHH one byte; any other backslash is itself.
    out, i, data = bytearray(), 0, text.encode('utf-8')
    while i < len(data):
        if data[i:i+2] == b'\\n':
            out += b'\n'; i += 2
        elif data[i:i+2] == b'\\x' and i + 4 <= len(data):
            out.append(int(data[i+2:i+4], 16)); i += 4
        else:
            out.append(data[i]); i += 1
    return bytes(out)
failed = 0
for line in open(table, encoding='utf-8'):
    line = line.rstrip('\n')
    if not line or line.startswith('#'):
        continue
    name, old, new, expected = line.split(' | ')
    old_b, new_b = unescape(old), unescape(new)
    if old_b not in raw:
        print('FAIL %s: the base has no %r' % (name, old)); failed += 1; continue
    shutil.rmtree('case', ignore_errors=True)
    os.makedirs('case/PackageFiles/data')
    open('case/PackageFiles/app.exe', 'wb').close()
    open('case/PackageFiles/data/a.txt', 'wb').close()
    every = name.startswith('every ')
    open('case/PackageFiles/SetupScript.xml', 'wb').write(raw.replace(old_b, new_b, -1 if every else 1))
    run = subprocess.run([oxpack, 'check', '.'], cwd='case', capture_output=True)
    messages = [l for l in run.stderr.decode('utf-8', 'replace').splitlines() if not l.startswith('oxpack: ')]
    errors = [l for l in messages if ': error: ' in l]
    if expected == '-':
        ok = run.returncode == 0 and not messages
    else:
        want = expected if expected.startswith('PackageFiles/') else 'PackageFiles/SetupScript.xml:' + expected
        if ': error: ' in want:
            ok = run.returncode == 1 and want in errors
        else:
            ok = run.returncode == 0 and not errors and want in messages
    if not ok:
        failed += 1
        print('FAIL %s (exit %d):\n  want %s\n  got  %s' % (name, run.returncode, expected, '\n       '.join(messages)))
print('cases failed: %d' % failed)
PY
cat cases.out | grep -v '^cases failed: 0$'
check "every broken script gives its message" grep -q '^cases failed: 0$' cases.out

# The shipped scripts: no message at all.
for script in "$OX_SOURCE_DIR/tests/fixtures/docs/minimal.xml" "$OX_SOURCE_DIR/examples/demo/SetupScript-gbk.xml"; do
  check "$(basename "$script") is clean" eval '[ -z "$("$oxpack" check "$script" 2>&1)" ]'
done
demo_tree=$OX_BUILD_WIN/examples/demo/package
if [ -d "$demo_tree" ]; then
  check "the demo package is clean" eval '[ -z "$("$oxpack" check "$demo_tree" 2>&1)" ]'
fi
# The other examples of the script reference are parts of a script: no errors.
for script in "$OX_SOURCE_DIR"/tests/fixtures/docs/*.xml; do
  case $script in */broken-reference.xml) continue ;; esac
  check "$(basename "$script") has no error" eval '"$oxpack" check "$script" 2>/dev/null'
done

# pack and build stop before writing; --no-check packs anyway; --werror.
make_package bad
sed 's/<AddRegister /<AddRegistry /' "$base" >bad/PackageFiles/SetupScript.xml
"$oxpack" pack --dir bad --out bad.pkg 2>err.txt; rc=$?
check "pack of a broken script fails" [ $rc = 1 ]
check "and writes nothing" [ ! -e bad.pkg ]
check "the message names file, line and column" \
  grep -q '^bad/PackageFiles/SetupScript.xml:44:5: error: unknown action element "AddRegistry" (did you mean "AddRegister"?)$' err.txt
stub=$OX_BUILD_WIN/app/OxSetupNew.exe
[ -f "$stub" ] || stub=$OX_SOURCE_DIR/tests/fixtures/package/worked_example.pkg
"$oxpack" build --stub "$stub" --dir bad --out bad.exe 2>/dev/null; rc=$?
check "build of a broken script fails and writes nothing" eval "[ $rc = 1 ] && [ ! -e bad.exe ] && [ -z \"\$(ls -A | grep -i '^bad\\.exe')\" ]"
check "--no-check packs it" "$oxpack" pack --dir bad --out bad.pkg --no-check
make_package warn
sed 's/Wait="false"/Wait="false" Hidden="1"/' "$base" >warn/PackageFiles/SetupScript.xml
check "a warning does not stop pack" "$oxpack" pack --dir warn --out warn.pkg
rm -f warn.pkg
"$oxpack" pack --dir warn --out warn.pkg --werror 2>/dev/null; rc=$?
check "--werror stops it" eval "[ $rc = 1 ] && [ ! -e warn.pkg ]"
"$oxpack" check nowhere.xml 2>/dev/null; rc=$?
check "check of a missing path fails" [ $rc = 1 ]

# The schema: every script meant to be valid validates.
if command -v xmllint >/dev/null; then
  schema=$OX_SOURCE_DIR/docs/setup-script.xsd
  for script in "$base" "$OX_SOURCE_DIR"/tests/fixtures/docs/*.xml \
      "$OX_SOURCE_DIR/examples/demo/package/PackageFiles/SetupScript.xml" \
      "$OX_SOURCE_DIR/examples/demo/SetupScript-gbk.xml"; do
    check "$(basename "$script") validates against the schema" eval 'xmllint --noout --schema "$schema" "$script" 2>/dev/null'
  done
  sed 's/<AddRegister /<AddRegistry /' "$base" >bad.xml
  check "the schema refuses an unknown element" eval '! xmllint --noout --schema "$schema" bad.xml 2>/dev/null'
else
  check "xmllint is installed (libxml2-utils)" false
fi
finish

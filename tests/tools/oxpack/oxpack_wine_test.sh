#!/usr/bin/env bash
# oxpack.exe under Wine gives the bytes the native packer gives; installers
# built by either keep the stub's resources, survive signing and, run, unpack
# exactly the tree they were built from.
set -u
. "$OX_SOURCE_DIR/tests/tools/oxpack/oxpack_test_lib.sh"
oxexe=$OX_BUILD_WIN/tools/oxpack/oxpack.exe
oxnat=$OX_BUILD_NATIVE/tools/oxpack/oxpack
stub=$OX_BUILD_WIN/tests/package/package_probe.exe
fixtures=$OX_SOURCE_DIR/tests/fixtures/package
export WINEDEBUG=-all
cd "$scratch"
# The test prefixes reach only the build folder (where the scratch folder is):
# the Windows packer reads a copy of the fixture tree.
cp -a "$fixtures/tree" "$scratch/tree-src"
tree=$scratch/tree-src
winpath() { winepath -w "$1" 2>/dev/null; }
wox() { wine "$oxexe" "$@"; }

# Same bytes from both packers.
make_worked_example ex
check "oxpack.exe packs" wox pack --dir "$(winpath "$scratch/ex")" --out "$(winpath "$scratch/ex.pkg")" --format 1
check "worked example bytes under Wine" cmp -s ex.pkg "$fixtures/worked_example.pkg"
wox pack --dir "$(winpath "$tree")" --out "$(winpath "$scratch/tree-w.pkg")" --no-check
"$oxnat" pack --dir "$tree" --out tree.pkg --no-check
check "Windows and Linux packers agree" cmp -s tree.pkg tree-w.pkg
mkdir -p cn/PackageFiles; printf x >"cn/PackageFiles/中文 说明.txt"; printf '<s/>' >cn/PackageFiles/SetupScript.xml
"$oxnat" pack --dir cn --out cn.pkg --codepage 936 --no-check 2>/dev/null
wox pack --dir "$(winpath "$scratch/cn")" --out "$(winpath "$scratch/cn-w.pkg")" --codepage 936 --no-check 2>/dev/null
check "both packers agree in code page 936" cmp -s cn.pkg cn-w.pkg
wox pack --dir "$(winpath "$scratch/cn")" --out "$(winpath "$scratch/cn1252.pkg")" --format 1 --no-check 2>err.txt
check "oxpack.exe refuses a name 1252 cannot hold" eval '[ ! -e cn1252.pkg ] && grep -q "code page 1252" err.txt'

# A link out of the tree (Wine shows a Unix link as the file it names) is
# refused; one inside is packed; an output that is its stub is refused.
mkdir -p lk/PackageFiles lkout; printf s >lkout/secret.txt; printf a >lk/PackageFiles/a.txt
ln -s a.txt lk/PackageFiles/alias.txt
check "oxpack.exe packs a link inside the tree" wox pack --dir "$(winpath "$scratch/lk")" --out "$(winpath "$scratch/lk.pkg")"
ln -s "$scratch/lkout/secret.txt" lk/PackageFiles/leak.txt
wox pack --dir "$(winpath "$scratch/lk")" --out "$(winpath "$scratch/leak.pkg")" 2>err.txt
check "oxpack.exe refuses a link out of the tree" eval '[ ! -e leak.pkg ] && grep -q "leak.txt: a link to" err.txt'
mkdir -p wto/Top wtout; printf keep >wtout/a.txt; ln -s "$scratch/wtout/a.txt" wto/Top/a.txt
wox extract "$(winpath "$scratch/ex.pkg")" --to "$(winpath "$scratch/wto")" 2>err.txt
check "oxpack.exe never extracts through a link in the target" eval '[ "$(cat wtout/a.txt)" = keep ] && grep -q "is a link" err.txt'
cp "$stub" own-stub.exe
wox build --stub "$(winpath "$scratch/own-stub.exe")" --dir "$(winpath "$scratch/ex")" --out "$(winpath "$scratch/own-stub.exe")" 2>err.txt
check "oxpack.exe refuses --out equal to --stub" eval 'cmp -s own-stub.exe "$stub" && grep -q "also the stub" err.txt'

# Listing and extraction as the engine does them.
check "oxpack.exe lists as the native one" [ "$(wox list "$(winpath "$scratch/tree.pkg")")" = "$("$oxnat" list tree.pkg)" ]
check "oxpack.exe extracts" wox extract "$(winpath "$scratch/tree.pkg")" --to "$(winpath "$scratch/wout")"
check "extracted tree equals the source" diff -r "$tree" wout

# oxpack.exe checks as the native one, and names the file in Windows form.
mkdir -p wbad/PackageFiles/data; : >wbad/PackageFiles/app.exe; : >wbad/PackageFiles/data/a.txt
sed 's/<AddRegister /<AddRegistry /' "$OX_SOURCE_DIR/tests/fixtures/check/base.xml" >wbad/PackageFiles/SetupScript.xml
wox check "$(winpath "$scratch/wbad")" 2>err.txt; rc=$?
check "oxpack.exe check finds the mistake" eval '[ $rc = 1 ] && grep -q "wbad\\\\PackageFiles\\\\SetupScript.xml:44:5: error: unknown action element \"AddRegistry\"" err.txt'
wox build --stub "$(winpath "$stub")" --dir "$(winpath "$scratch/wbad")" --out "$(winpath "$scratch/wbad.exe")" 2>/dev/null
check "oxpack.exe build of it writes nothing" [ ! -e wbad.exe ]

# A hostile name in a hand-made container: nothing is written.
python3 - <<'PY'
import struct
def rec(off, size, flags, name):
    return struct.pack('<IIB', off, size, flags) + name + struct.pack('<I', len(name))
top = b'ok' + b'evil' + rec(0, 2, 0, b'ok.txt') + rec(2, 4, 0, b'..') + struct.pack('<II', 0, 2)
data = top + rec(0, len(top), 0x80, b'Top') + struct.pack('<II', 0, 1) + b'This is a file list .' + struct.pack('<I', 21)
open('hostile.pkg', 'wb').write(data)
PY
wox extract "$(winpath "$scratch/hostile.pkg")" --to "$(winpath "$scratch/hout")" 2>err.txt; rc=$?
check "oxpack.exe refuses a hostile name" eval '[ $rc = 1 ] && [ -z "$(ls -A hout 2>/dev/null)" ]'
"$oxnat" extract hostile.pkg --to hout2 2>/dev/null; rc=$?
check "oxpack refuses a hostile name" eval '[ $rc = 1 ] && [ -z "$(ls -A hout2 2>/dev/null)" ]'

# An installer: a valid PE, the stub's resources kept, the package inside.
check "build exits 0" "$oxnat" build --stub "$stub" --dir "$tree" --out setup.exe --no-check
check "objdump reads it" eval 'i686-w64-mingw32-objdump -p setup.exe >/dev/null 2>&1'
wrestool -l "$stub" | sed 's/offset=0x[0-9a-f]* *//' >stub.res
wrestool -l setup.exe | sed 's/offset=0x[0-9a-f]* *//' >setup.res
check "the stub's resources are all kept" eval '[ "$(grep -v "type=256" setup.res)" = "$(cat stub.res)" ]'
check "wrestool lists the package" grep -q -- '--type=256 --name=170' setup.res
same=1
while read -r line; do
  t=$(sed -n 's/.*--type=\([0-9]*\).*/\1/p' <<<"$line"); n=$(sed -n 's/.*--name=\([0-9]*\).*/\1/p' <<<"$line")
  cmp -s <(wrestool -x --raw --type="$t" --name="$n" "$stub") <(wrestool -x --raw --type="$t" --name="$n" setup.exe) || same=0
done <stub.res
check "every kept resource is byte for byte the stub's" [ $same = 1 ]
check "the embedded package is the packed one" cmp -s <(wrestool -x --raw --type=256 --name=170 setup.exe) tree.pkg
check "list reads the installer" [ "$("$oxnat" list setup.exe)" = "$("$oxnat" list tree.pkg)" ]
wox build --stub "$(winpath "$stub")" --dir "$(winpath "$tree")" --out "$(winpath "$scratch/setup-w.exe")" --no-check
check "oxpack.exe builds the same installer" cmp -s setup.exe setup-w.exe
wox embed --stub "$(winpath "$stub")" --container "$(winpath "$scratch/tree.pkg")" --out "$(winpath "$scratch/setup-e.exe")"
check "oxpack.exe embeds the same installer" cmp -s setup.exe setup-e.exe
check "oxpack.exe lists the installer" [ "$(wox list "$(winpath "$scratch/setup.exe")")" = "$("$oxnat" list tree.pkg)" ]
check "oxpack.exe --help" grep -q '^Usage: oxpack' <(wox --help)
check "oxpack.exe --version" grep -q '^oxpack [0-9]' <(wox --version)
wox embed --stub "$(winpath "$scratch/tree.pkg")" --container "$(winpath "$scratch/tree.pkg")" --out "$(winpath "$scratch/bad.exe")" 2>/dev/null; rc=$?
check "oxpack.exe refuses a stub that is no executable" eval '[ $rc = 1 ] && [ ! -e bad.exe ]'

run_installer() {   # exe target-folder
  mkdir -p "$2"
  wine "$1" "$(winpath "$scratch/$2")\\"
}
run_installer setup.exe run1; rc=$?
check "the installer runs" [ $rc = 0 ]
check "the installer unpacks its tree" diff -r "$tree" run1

# A stub without resources gets a resource section of its own.
bare=$OX_BUILD_WIN/tests/package/package_probe_bare.exe
check "the bare stub has no resources" eval '! wrestool -l "$bare" 2>/dev/null | grep -q type'
check "build onto the bare stub" "$oxnat" build --stub "$bare" --dir "$tree" --out bare-setup.exe --no-check
check "objdump reads the bare installer" eval 'i686-w64-mingw32-objdump -p bare-setup.exe >/dev/null 2>&1'
run_installer bare-setup.exe run0; rc=$?
check "the bare installer runs and unpacks its tree" eval '[ $rc = 0 ] && diff -r "$tree" run0'

# Signed with a test certificate, it still verifies and runs.
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -subj /CN=oxpack-test \
  -days 2 >/dev/null 2>&1
osslsigncode sign -certs cert.pem -key key.pem -n "oxpack test" -in setup.exe -out signed.exe >/dev/null 2>&1
check "osslsigncode signs it" [ -s signed.exe ]
check "the signature verifies" eval 'osslsigncode verify -CAfile cert.pem -in signed.exe 2>&1 | grep -q "Signature verification: ok"'
check "list reads the signed installer" [ "$("$oxnat" list signed.exe)" = "$("$oxnat" list tree.pkg)" ]
run_installer signed.exe run2; rc=$?
check "the signed installer runs" [ $rc = 0 ]
check "the signed installer unpacks its tree" diff -r "$tree" run2

# Embedding again replaces the package; the stale signature goes.
"$oxnat" embed --stub signed.exe --container ex.pkg --out again.exe 2>err.txt
check "re-embedding warns about the signature" grep -q 'sign it again' err.txt
check "one package resource" [ "$(wrestool -l again.exe | grep -c 'type=256')" = 1 ]
check "the new package is listed" [ "$("$oxnat" list again.exe)" = "$("$oxnat" list ex.pkg)" ]
check "objdump reads the re-embedded installer" eval 'i686-w64-mingw32-objdump -p again.exe >/dev/null 2>&1'
run_installer again.exe run3; rc=$?
check "the re-embedded installer runs" eval '[ $rc = 0 ] && [ "$(cat run3/Top/a.txt)" = abc ]'

finish

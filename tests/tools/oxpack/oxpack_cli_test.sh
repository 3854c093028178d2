#!/usr/bin/env bash
# The native oxpack from the outside: packing, listing, extracting, and the
# errors an author meets.
set -u
. "$OX_SOURCE_DIR/tests/tools/oxpack/oxpack_test_lib.sh"
oxpack=$OX_BUILD_NATIVE/tools/oxpack/oxpack
fixtures=$OX_SOURCE_DIR/tests/fixtures/package
cd "$scratch"

# The worked example, byte for byte.
make_worked_example ex
check "pack exits 0" "$oxpack" pack --dir ex --out ex.pkg --format 1
check "worked example bytes" cmp -s ex.pkg "$fixtures/worked_example.pkg"

# Deterministic: another tree with the same content made in another order.
mkdir -p ex2/Top/Sub; printf de >ex2/Top/Sub/b.txt; printf abc >ex2/Top/a.txt
touch -d 2001-01-01 ex2/Top/a.txt
"$oxpack" pack --dir ex2 --out ex2.pkg --format 1 2>/dev/null >/dev/null
check "same tree, same bytes" cmp -s ex.pkg ex2.pkg

# An earlier output inside the tree is not packed again.
cp ex.pkg ex/again.pkg
"$oxpack" pack --dir ex --out ex/again.pkg --format 1 2>err.txt >/dev/null
check "the output inside the tree is skipped" cmp -s ex/again.pkg ex.pkg
check "with a warning" grep -q 'is the output file' err.txt
rm ex/again.pkg

# The listing, as the engine builds it.
expected=$(printf 'F\t3\t2\t\\Top\\Sub\\b.txt\nF\t0\t3\t\\Top\\a.txt')
check "list of the worked example" [ "$("$oxpack" list ex.pkg)" = "$expected" ]

# Extraction follows the engine's rules; the target folder is made.
check "extract exits 0" "$oxpack" extract ex.pkg --to out/nested
check "extracted a.txt" [ "$(cat out/nested/Top/a.txt)" = abc ]
check "extracted b.txt" [ "$(cat out/nested/Top/Sub/b.txt)" = de ]

# Empty folders, an extensionless file, a root-level file, chunk sizes.
mkdir -p big/PackageFiles/empty big/Holder/E1 big/Holder/E2
head -c 16385 /dev/urandom >big/PackageFiles/chunks.bin
printf 'licence' >big/PackageFiles/LICENSE
printf '<s/>' >big/PackageFiles/SetupScript.xml
: >big/zero.bin
"$oxpack" pack --dir big --out big.pkg --no-check
listing=$("$oxpack" list big.pkg)
check "empty folder listed once" [ "$(grep -c 'empty\\$' <<<"$listing")" = 1 ]
check "folder of empty folders lists only those" [ "$(grep -c '^D' <<<"$listing")" = 3 ]
check "root file without backslash" grep -qP '^F\t\d+\t0\tzero.bin$' <<<"$listing"
"$oxpack" extract big.pkg --to bigout
check "extracted the 16385 bytes" cmp -s big/PackageFiles/chunks.bin bigout/PackageFiles/chunks.bin
check "extracted LICENSE" [ "$(cat bigout/PackageFiles/LICENSE)" = licence ]
check "extracted empty folder" [ -d bigout/PackageFiles/empty ]
check "extracted zero-length file" eval '[ -f bigout/zero.bin ] && [ ! -s bigout/zero.bin ]'

# Names outside the chosen code page are errors, never a silent '?'.
mkdir -p cn/PackageFiles; printf x >"cn/PackageFiles/中文.txt"; printf '<s/>' >cn/PackageFiles/SetupScript.xml
printf old >cn.pkg
"$oxpack" pack --dir cn --out cn.pkg --format 1 --no-check 2>err.txt; rc=$?
check "unencodable name fails" [ $rc = 1 ]
check "the error names the file" grep -q '中文.txt' err.txt
check "the error names the code page" grep -q 'code page 1252' err.txt
check "a failed run keeps the old output" [ "$(cat cn.pkg)" = old ]
check "no temporary file is left" [ -z "$(ls | grep -e '\.tmp$')" ]
"$oxpack" pack --dir cn --out cn.pkg --codepage 936 --no-check 2>err.txt; rc=$?
check "code page 936 holds it" [ $rc = 0 ]
check "non-ASCII warning names the code page" grep -q 'warning:.*936' err.txt
check "stored in GBK" grep -q "$(printf '\xd6\xd0\xce\xc4')" cn.pkg
check "read back in 936" grep -q '中文.txt' <("$oxpack" list cn.pkg --codepage 936)

# Names Windows cannot hold are refused at packing time.
for bad in 'CON.txt' 'a:b' 'trail.' 'sp ' 'q?' 'nul'; do
  rm -rf badtree; mkdir -p badtree; printf x >"badtree/$bad"
  "$oxpack" pack --dir badtree --out bad.pkg 2>err.txt; rc=$?
  check "refuses '$bad'" [ $rc = 1 ]
  check "names '$bad'" grep -qF "$bad" err.txt
done
check "no output from refused trees" [ ! -e bad.pkg ]
rm -rf casetree; mkdir -p casetree; printf 1 >casetree/Read.me; printf 2 >casetree/READ.ME
"$oxpack" pack --dir casetree --out case.pkg 2>err.txt; rc=$?
check "names differing in case only are refused" eval '[ $rc = 1 ] && grep -q '\''letter case'\'' err.txt'

# Damaged input is refused with its name.
head -c 100 ex.pkg >cut.pkg
"$oxpack" list cut.pkg 2>err.txt; rc=$?
check "damaged container fails" eval '[ $rc = 1 ] && grep -q '\''cut.pkg'\'' err.txt'
"$oxpack" list missing.pkg 2>err.txt; rc=$?
check "missing file fails" eval '[ $rc = 1 ] && grep -q '\''missing.pkg'\'' err.txt'
"$oxpack" pack --dir nowhere --out x.pkg 2>err.txt; rc=$?
check "missing folder fails" eval '[ $rc = 1 ] && grep -q '\''nowhere'\'' err.txt'
"$oxpack" embed --stub ex.pkg --container ex.pkg --out x.exe 2>err.txt; rc=$?
check "a stub that is no executable fails" eval '[ $rc = 1 ] && [ ! -e x.exe ]'

# The second format, the default: UTF-8 names without a code page, a hash
# per file, totals at the end, damage refused with nothing left behind.
"$oxpack" pack --dir cn --out cn2.pkg --no-check >out.txt 2>err.txt; rc=$?
check "format 2 holds any name" [ $rc = 0 ]
check "format 2 says nothing about code pages" [ ! -s err.txt ]
check "the totals line" grep -qP '^oxpack: format 2, 2 files, 5 bytes in, \d+ bytes out, ratio [0-9.]+, [0-9.]+ s$' out.txt
check "format 2 lists the UTF-8 name" grep -q '中文.txt' <("$oxpack" list cn2.pkg)
check "list --long shows stored size and SHA-256" grep -qP \
  '^F\t\d+\t1\t\d+\t2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881\t\\PackageFiles\\中文.txt$' \
  <("$oxpack" list cn2.pkg --long)
check "list --long of format 1: stored as is, no hash" grep -qP '^F\t0\t3\t3\t-\t\\Top\\a.txt$' <("$oxpack" list ex.pkg --long)
"$oxpack" pack --dir big --out big2.pkg --level 3 --block-size 64K --no-check >/dev/null
check "format 2 extracts" "$oxpack" extract big2.pkg --to big2out
check "format 2 round trip" diff -r big big2out
"$oxpack" pack --dir big --out big2b.pkg --level 3 --block-size 64K --threads 1 --no-check >/dev/null
check "same tree, same format-2 bytes on one thread or many" cmp -s big2.pkg big2b.pkg
python3 - <<'PY'
data = bytearray(open('big2.pkg', 'rb').read())
data[16 + 5000] ^= 0x40
open('bad2.pkg', 'wb').write(data)
PY
"$oxpack" extract bad2.pkg --to bad2out 2>err.txt; rc=$?
check "a damaged format-2 package fails" [ $rc = 1 ]
check "... naming the entry" grep -q 'chunks.bin' err.txt
check "... and no file of it is left" eval '[ ! -e bad2out/PackageFiles/chunks.bin ] && [ -z "$(find bad2out -name "*.tmp*" 2>/dev/null)" ]'
"$oxpack" pack --dir ex --out y.pkg --format 2 --codepage 936 2>/dev/null; check "--codepage is for format 1" [ $? = 2 ]
"$oxpack" pack --dir ex --out y.pkg --format 1 --level 3 2>/dev/null; check "--level is for format 2" [ $? = 2 ]
"$oxpack" pack --dir ex --out y.pkg --format 3 2>/dev/null; check "format 3 is unknown" [ $? = 2 ]
"$oxpack" pack --dir ex --out y.pkg --level 99 2>/dev/null; check "level 99 is refused" [ $? = 2 ]
"$oxpack" pack --dir ex --out y.pkg --block-size 1K 2>/dev/null; check "a 1 KiB block is refused" [ $? = 2 ]
"$oxpack" pack --dir ex --out y.pkg --window 28 2>/dev/null; check "a window above 128 MiB is refused" [ $? = 2 ]

# Links: one that stays in the tree is packed as what it names, one that
# leads out of it is refused.
mkdir -p linked/PackageFiles outside
printf secret >outside/secret.txt
printf inside >linked/PackageFiles/real.txt
ln -s real.txt linked/PackageFiles/alias.txt
"$oxpack" pack --dir linked --out linked.pkg 2>err.txt
check "a link inside the tree is packed" grep -q 'alias.txt' <("$oxpack" list linked.pkg)
ln -s "$scratch/outside/secret.txt" linked/PackageFiles/leak.txt
"$oxpack" pack --dir linked --out leak.pkg 2>err.txt; rc=$?
check "a link out of the tree is refused" eval '[ $rc = 1 ] && grep -q "leak.txt: a link to" err.txt && [ ! -e leak.pkg ]'
rm linked/PackageFiles/leak.txt
ln -s "$scratch/outside" linked/PackageFiles/leakdir
"$oxpack" pack --dir linked --out leak.pkg 2>err.txt; rc=$?
check "a directory link out of the tree is refused" eval '[ $rc = 1 ] && grep -q "leakdir: a link to" err.txt'
rm linked/PackageFiles/leakdir

# Extraction never writes through a link in the target.
for kind in file directory; do
  rm -rf into; mkdir -p into/Top outside2; printf keep >outside2/a.txt
  if [ $kind = file ]; then ln -s "$scratch/outside2/a.txt" into/Top/a.txt
  else rmdir into/Top; ln -s "$scratch/outside2" into/Top; fi
  "$oxpack" extract ex.pkg --to into 2>err.txt; rc=$?
  check "extract refuses a $kind link in the target" eval '[ $rc = 1 ] && grep -q "is a link" err.txt'
  check "the file behind the $kind link is untouched" [ "$(cat outside2/a.txt)" = keep ]
done

# An output that is an input is refused before anything is written.
stub="$fixtures/tiny_stub.exe"
cp "$stub" stub.exe
"$oxpack" build --stub stub.exe --dir ex --out stub.exe 2>err.txt; rc=$?
check "build --out equal to --stub is refused" eval '[ $rc = 1 ] && cmp -s stub.exe "$stub" && grep -q "also the stub" err.txt'
"$oxpack" embed --stub stub.exe --container ex.pkg --out ex.pkg 2>err.txt; rc=$?
check "embed --out equal to --container is refused" eval '[ $rc = 1 ] && cmp -s ex.pkg "$fixtures/worked_example.pkg"'

# A fixed stub and container give the installer earlier packers wrote, byte
# for byte: the same input keeps giving the same installer.
"$oxpack" embed --stub stub.exe --container "$fixtures/worked_example.pkg" --out tiny.exe >/dev/null 2>&1
check "the tiny stub's installer, byte for byte" \
  [ "$(sha256sum <tiny.exe | cut -d' ' -f1)" = 46da931e7e1ae7469a8b7d496d85ec5238883d2d2665c8dc5be8d67edbb1a8f4 ]

# Paths that do not fit below a temporary folder: warned past 180 units,
# refused past what even the shortest folder leaves.
long=$(printf 'd%.0s' $(seq 1 100))
mkdir -p "deep/PackageFiles/$long/$long"
printf x >"deep/PackageFiles/$long/$long/f.txt"
"$oxpack" pack --dir deep --out deep.pkg 2>err.txt; rc=$?
check "a 220-unit path is packed with a warning" eval '[ $rc = 0 ] && grep -q "longer than 180 units" err.txt'
printf x >"deep/PackageFiles/$long/$long/$(printf 'f%.0s' $(seq 1 20)).txt"
"$oxpack" pack --dir deep --out deep2.pkg 2>err.txt; rc=$?
check "a 239-unit path is refused" eval '[ $rc = 1 ] && grep -q "239 units long" err.txt && [ ! -e deep2.pkg ]'

# Records that share a block make the tree a graph: every command refuses it
# (once a 1,510-byte container made list run for ever and embed run out of
# memory).
python3 - <<'PY'
import struct
def record(offset, size, flags, name):
    return struct.pack('<IIB', offset, size, flags) + name + struct.pack('<I', len(name))
data = b'x' + record(0, 1, 0, b'f') + struct.pack('<II', 0, 1)
for _ in range(24):
    size = len(data)
    data += record(0, size, 0x80, b'a') + record(0, size, 0x80, b'b') + struct.pack('<II', 0, 2)
data += b'This is a file list .' + struct.pack('<I', 21)
open('shared.pkg', 'wb').write(data)
PY
timeout 20 "$oxpack" list shared.pkg >/dev/null 2>err.txt; rc=$?
check "list refuses shared blocks at once" eval '[ $rc = 1 ] && grep -q "damaged" err.txt'
timeout 20 "$oxpack" extract shared.pkg --to sharedout 2>/dev/null; rc=$?
check "extract refuses them" eval '[ $rc = 1 ] && [ ! -e sharedout/a ]'
timeout 20 "$oxpack" embed --stub stub.exe --container shared.pkg --out shared.exe 2>/dev/null; rc=$?
check "embed refuses them" eval '[ $rc = 1 ] && [ ! -e shared.exe ]'

# Usage.
"$oxpack" pack --dir ex 2>/dev/null; check "missing --out is a usage error" [ $? = 2 ]
"$oxpack" frobnicate 2>/dev/null; check "unknown command is a usage error" [ $? = 2 ]
"$oxpack" list ex.pkg --bogus 1 2>/dev/null; check "unknown option is a usage error" [ $? = 2 ]
"$oxpack" pack --dir ex --out y.pkg --codepage 99999 2>/dev/null; check "unknown code page" [ $? = 2 ]
check "--help" grep -q '^Usage: oxpack' <("$oxpack" --help)
check "pack --help" grep -q '^Usage: oxpack' <("$oxpack" pack --help)
check "--version" grep -q '^oxpack [0-9]' <("$oxpack" --version)

finish

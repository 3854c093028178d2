#!/usr/bin/env bash
# A bounded run of the container lister fuzzer: a fixed number of inputs from a
# fixed seed, starting from the package fixtures and from containers whose
# records share blocks (the shape that once listed millions of entries from a
# few hundred bytes). Each input may take 2 seconds and 512 MB at most; a
# crash, a sanitizer report or an input past either bound fails the run.
. "$(dirname "$0")/fuzz_run_lib.sh"
cp "$src"/tests/fixtures/package/*.pkg "$work/corpus/"
# Directories whose list names the one below twice, levels deep.
python3 - "$work/corpus" <<'PY'
import struct, sys
def record(offset, size, flags, name):
    return struct.pack('<IIB', offset, size, flags) + name + struct.pack('<I', len(name))
for levels in (4, 12, 20):
    data = b'x' + record(0, 1, 0, b'f') + struct.pack('<II', 0, 1)
    for _ in range(levels + 1):
        size = len(data)
        data += record(0, size, 0x80, b'a') + record(0, size, 0x80, b'b') + struct.pack('<II', 0, 2)
    data += b'This is a file list .' + struct.pack('<I', 21)
    open('%s/shared-%d.pkg' % (sys.argv[1], levels), 'wb').write(data)
PY
ox_fuzz_run package_list_fuzzer "${OX_FUZZ_RUNS:-100000}" 15 \
  -max_len=4096 -timeout=2 -rss_limit_mb=512 -malloc_limit_mb=512

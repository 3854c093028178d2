#!/usr/bin/env python3
"""Sums a GNU ld map file by input archive/object: what makes the stub big.
    map_summary.py MAP [N]   prints the N largest as "size_<name> bytes bytes"."""
import re
import sys
from collections import defaultdict

sizes = defaultdict(int)
pat = re.compile(r"^\s+\.(text|data|rdata|bss|eh_frame|idata|CRT|tls|rsrc)\S*\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)")
for line in open(sys.argv[1], errors="replace"):
    m = pat.match(line)
    if not m:
        continue
    owner = m.group(3)
    lib = re.sub(r"\(.*\)$", "", owner).split("/")[-1]
    sizes[lib] += int(m.group(2), 16)
n = int(sys.argv[2]) if len(sys.argv) > 2 else 10
for name, size in sorted(sizes.items(), key=lambda kv: -kv[1])[:n]:
    print("size_%s %d bytes" % (re.sub(r"[^A-Za-z0-9_.+-]", "_", name), size))

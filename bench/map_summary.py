#!/usr/bin/env python3
"""What makes the stub big, from its GNU ld map file.

    map_summary.py MAP [N]

Prints, as "name value unit" lines:
  map_section_<output section> bytes   the bytes the map places in each output section
  map_lib_<archive or object> bytes    the N largest contributors, summed over every section
  map_obj_<archive(member)> bytes      the N largest single objects
  map_eh_frame_<archive> bytes         who owns the unwind tables (largest N)

Only the memory map is read: the "Discarded input sections" list before it
names COMDAT copies the linker threw away, which cost nothing. An input section
whose name is longer than the map's column (".text$_ZN..." of inline and template
code) has its address and size on the next line; those are most of the C++
runtime's bytes, so they must be counted.
"""
import re
import sys
from collections import defaultdict

LOADED = {".text", ".data", ".rdata", ".eh_frame", ".idata", ".CRT", ".tls", ".rsrc", ".pdata", ".xdata"}

input_line = re.compile(r"^ (\.\S+|COMMON)(?:\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(\S.*))?$")
rest_line = re.compile(r"^\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(\S.*)$")
output_line = re.compile(r"^(\.\S+)\s")


def owner_names(owner):
    owner = owner.strip()
    member = owner.split("/")[-1]
    archive = re.sub(r"\(.*\)$", "", owner).split("/")[-1]
    m = re.search(r"([^/]+)\((.*)\)$", owner)
    obj = "%s(%s)" % (m.group(1), m.group(2)) if m else member
    return archive, obj


def main():
    path = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    by_section = defaultdict(int)
    by_lib = defaultdict(int)
    by_obj = defaultdict(int)
    eh_by_lib = defaultdict(int)
    lines = open(path, errors="replace").read().splitlines()
    try:
        start = next(i for i, l in enumerate(lines) if l.startswith("Linker script and memory map"))
    except StopIteration:
        start = 0
    section = None
    pending = None
    for line in lines[start:]:
        if pending is not None:
            m = rest_line.match(line)
            if m:
                record(section, int(m.group(2), 16), m.group(3), by_section, by_lib, by_obj, eh_by_lib)
            pending = None
            continue
        m = output_line.match(line) or (re.match(r"^(\.\S+)$", line))
        if m:
            section = m.group(1)
            continue
        m = input_line.match(line)
        if not m:
            continue
        if m.group(2) is None:
            pending = m.group(1)
            continue
        record(section, int(m.group(3), 16), m.group(4), by_section, by_lib, by_obj, eh_by_lib)

    def emit(prefix, table, limit):
        for name, size in sorted(table.items(), key=lambda kv: -kv[1])[:limit]:
            print("%s_%s %d bytes" % (prefix, re.sub(r"[^A-Za-z0-9_.+-]", "_", name), size))

    emit("map_section", by_section, len(by_section))
    emit("map_lib", by_lib, n)
    emit("map_obj", by_obj, n)
    emit("map_eh_frame", eh_by_lib, min(n, 6))


def record(section, size, owner, by_section, by_lib, by_obj, eh_by_lib):
    if section not in LOADED or size == 0:
        return
    archive, obj = owner_names(owner)
    by_section[section] += size
    by_lib[archive] += size
    by_obj[obj] += size
    if section == ".eh_frame":
        eh_by_lib[archive] += size


if __name__ == "__main__":
    main()

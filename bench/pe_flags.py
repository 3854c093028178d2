#!/usr/bin/env python3
"""The large-address-aware bit of a PE file.

    pe_flags.py laa FILE          prints 1 when the bit is set, 0 when not
    pe_flags.py set-laa IN OUT    writes a copy of IN with the bit set

The bit is in the COFF header's Characteristics; the loader reads nothing else
for it, and an executable's checksum is not checked, so the copy runs as is.
"""
import shutil
import struct
import sys

LARGE_ADDRESS_AWARE = 0x0020


def characteristics_offset(f):
    f.seek(0x3C)
    (pe,) = struct.unpack("<I", f.read(4))
    f.seek(pe)
    if f.read(4) != b"PE\0\0":
        raise SystemExit("pe_flags: not a PE file")
    return pe + 4 + 18


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "laa":
        with open(sys.argv[2], "rb") as f:
            f.seek(characteristics_offset(f))
            (flags,) = struct.unpack("<H", f.read(2))
        print(1 if flags & LARGE_ADDRESS_AWARE else 0)
    elif len(sys.argv) == 4 and sys.argv[1] == "set-laa":
        shutil.copyfile(sys.argv[2], sys.argv[3])
        with open(sys.argv[3], "r+b") as f:
            offset = characteristics_offset(f)
            f.seek(offset)
            (flags,) = struct.unpack("<H", f.read(2))
            f.seek(offset)
            f.write(struct.pack("<H", flags | LARGE_ADDRESS_AWARE))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()

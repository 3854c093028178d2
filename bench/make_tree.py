#!/usr/bin/env python3
"""Writes a package tree for a benchmark: PackageFiles/SetupScript.xml with one
File tree copy of PackageFiles/payload into DEST, and COUNT files of SIZE bytes
of incompressible, deterministic data (the same tree for the same arguments).

    make_tree.py ROOT COUNT SIZE DEST_WINDOWS_PATH
"""
import os
import random
import sys
import uuid

root, count, size, dest = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
payload = os.path.join(root, "PackageFiles", "payload")
os.makedirs(payload, exist_ok=True)
rng = random.Random(20261231)
block = rng.randbytes(1 << 20)
per_dir = 100
for i in range(count):
    sub = os.path.join(payload, "d%03d" % (i // per_dir))
    os.makedirs(sub, exist_ok=True)
    path = os.path.join(sub, "f%05d.bin" % i)
    with open(path, "wb") as f:
        left, offset = size, (i * 7919) % len(block)
        while left > 0:
            piece = block[offset:offset + left]
            f.write(piece)
            left -= len(piece)
            offset = 0

# A product code of its own for each payload (the packer wants a GUID), the
# same one for the same arguments.
product = str(uuid.uuid5(uuid.NAMESPACE_URL, f"oxbench-{count}-{size}")).upper()
script = f"""<?xml version="1.0" encoding="utf-8"?>
<Config name="bench">
  <SetupInfo>
    <ProductCode>{{{product}}}</ProductCode>
    <ProductName>Bench</ProductName>
    <Publisher>Bench</Publisher>
    <Version>1.0.0.0</Version>
    <InstallDir>{dest}</InstallDir>
  </SetupInfo>
  <CustomString>
    <IDS_BTN_FININSH><zh_cn>Finish</zh_cn><zh_tw>Finish</zh_tw><en_us>Finish</en_us></IDS_BTN_FININSH>
  </CustomString>
  <ActionDescString>
    <File><zh_cn>$[dest]</zh_cn><zh_tw>$[dest]</zh_tw><en_us>Copying $[src] to $[dest]</en_us></File>
  </ActionDescString>
  <Action name="Insall">
    <File Src="$(srcroot)PackageFiles\\payload\\*" Dest="{dest}\\*"/>
  </Action>
  <Action name="Install Finish"/>
  <Action name="Uninstall"/>
  <Action name="Uninstall Finish"/>
</Config>
"""
with open(os.path.join(root, "PackageFiles", "SetupScript.xml"), "w", encoding="utf-8") as f:
    f.write(script)

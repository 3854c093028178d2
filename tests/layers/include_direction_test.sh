#!/usr/bin/env bash
# Every product file's includes of our own folders ("folder/file.h") run one
# way only: app -> engine -> actions -> script and package -> support -> core.
# The tools stand on package, support and core, and on the libraries that
# build without Windows (the certificate parser, the path and key guards, the
# version-text rules, the script's schema and shape checks), which in turn
# stand only on each other, support and core.
# Prints every include that runs the other way, by file, line and edge.
exec python3 - "${OX_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}" <<'PY'
import os, re, sys

root = sys.argv[1]

# What each folder may include besides itself, lowest floor first.
BELOW = {
    "core": [],
    "support": ["core"],
    "package": ["support", "core"],
    "script": ["support", "core"],
    "actions": ["script", "package", "support", "core"],
    "engine": ["actions", "script", "package", "support", "core"],
    "app": ["engine", "actions", "script", "package", "support", "core"],
    "tools": ["package", "support", "core"],
}
# The Windows-free libraries inside higher folders, by path prefix: the tools
# may include them, and they include only each other, support and core.
PURE = ["actions/cert/ox_der.", "actions/cert/ox_alg_id.", "actions/cert/ox_cert_parse.",
        "actions/guards/", "actions/rules/", "script/ox_script_schema.", "script/ox_script_shape."]
# Top folders of the tree: an include naming another first folder is a
# third-party header.
OURS = set(BELOW) | {"tests", "examples", "bench", "fuzz", "scripts", "cmake", "docs"}
SOURCE = (".h", ".hpp", ".cpp", ".c", ".inl", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/([^"]+)"')

def is_pure(path):
    return any(path.startswith(p) for p in PURE)

def wrong(source, target):
    """Why the include of target by source runs against the floors, or None."""
    src_top, dst_top = source.split("/")[0], target.split("/")[0]
    if dst_top not in OURS:
        return None
    if is_pure(source):
        if is_pure(target) or dst_top in ("support", "core"):
            return None
        return "a Windows-free library includes %s/" % dst_top
    if dst_top == src_top or dst_top in BELOW[src_top]:
        return None
    if src_top == "tools" and is_pure(target):
        return None
    return "%s -> %s runs against app -> engine -> actions -> script and package -> support -> core" \
        " (tools -> package, support, core and the Windows-free libraries)" % (src_top, dst_top)

# Every check counts; the failed ones are printed as they come.
checks = 0
failures = []
def check(ok, message):
    global checks
    checks += 1
    if not ok:
        failures.append(message)
        print("FAIL: " + message)

# The rule itself, on edges whose answer is known.
for source, target, allowed in [
        ("engine/ox_setup_exec.cpp", "actions/action_file.h", True),
        ("actions/action_file.cpp", "engine/ox_data.h", False),
        ("script/ox_action.h", "core/ox_object.h", True),
        ("support/ox_common.h", "script/ox_text.h", False),
        ("package/ox_package.cpp", "actions/fs/ox_copy.h", False),
        ("package/ox_package.cpp", "script/ox_text.h", False),
        ("core/ox_object.cpp", "support/ox_common.h", False),
        ("tools/oxpack/certinfo_command.cpp", "actions/cert/ox_cert_parse.h", True),
        ("tools/oxpack/script_check.cpp", "actions/guards/ox_protected_paths.h", True),
        ("tools/oxpack/pack_command.cpp", "actions/cert/ox_cert_store.h", False),
        ("tools/oxpack/pack_command.cpp", "script/ox_xml.h", False),
        ("tools/oxpack/pack_command.cpp", "engine/ox_data.h", False),
        ("actions/guards/ox_protected_paths.cpp", "actions/fs/ox_copy.h", False),
        ("actions/rules/ox_version_text.cpp", "core/result_codes.h", True),
        ("app/main.cpp", "tests/common/probe.h", False),
        ("engine/ox_data.cpp", "zstd/zstd.h", True)]:
    check((wrong(source, target) is None) == allowed,
          "the rule answers %s for %s -> %s" % ("no" if allowed else "yes", source, target))

files = 0
for top in sorted(BELOW):
    for folder, _, names in os.walk(os.path.join(root, top)):
        for name in sorted(names):
            if not name.endswith(SOURCE):
                continue
            path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            files += 1
            ok = True
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1) + "/" + m.group(2)
                    why = wrong(path, target)
                    if why:
                        ok = False
                        check(False, '%s:%d includes "%s": %s' % (path, number, target, why))
            if ok:
                check(True, path)
check(files > 200, "only %d product files found under %s" % (files, root))
print("%d passed, %d failed" % (checks - len(failures), len(failures)))
sys.exit(1 if failures else 0)
PY

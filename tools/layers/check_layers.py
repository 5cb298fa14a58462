#!/usr/bin/env python3
"""Fails when a folder of src/ includes a folder above it.

The folders are layers, listed from the ground floor up; a folder may include itself and
the folders listed before it, never one listed after it or one that is not listed.
Usage: check_layers.py SRC_DIR LAYER [LAYER ...]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z0-9_]+)/[^"]+"', re.M)


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    src, layers = argv[1], argv[2:]
    rank = {name: i for i, name in enumerate(layers)}
    faults = []
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        if folder not in rank:
            faults.append(f"{folder}/: a folder that is no layer (add it to the layer list)")
            continue
        for root, _, files in os.walk(path):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".inc")):
                    continue
                file = os.path.join(root, name)
                with open(file, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for m in INCLUDE.finditer(text):
                    target = m.group(1)
                    line = text.count("\n", 0, m.start()) + 1
                    rel = os.path.relpath(file, src)
                    if target not in rank:
                        faults.append(f"{rel}:{line}: includes {target}/, which is no layer")
                    elif rank[target] > rank[folder]:
                        faults.append(f"{rel}:{line}: {folder}/ includes {target}/, a layer above it")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"layer check: {len(faults)} upward include(s); layers from the ground up: "
              + " ".join(layers), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

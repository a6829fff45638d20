#!/usr/bin/env python3
"""Checks the layers of startlets/: a folder includes only the folders before
it in LAYERS (and itself), and no platform-free folder includes a Windows
header. Usage: check_layers.py REPOSITORY"""
import pathlib
import re
import sys

# From the bottom up. result.hpp sits at the top of startlets/ and is below
# everything.
LAYERS = ["text", "app", "config", "log", "platform", "launch", "logon", "desktop", "run", "resident",
          "commands", "win32", "program"]
WINDOWS_ONLY = {"win32", "program"}
OWN_INCLUDE = re.compile(r'^\s*#\s*include\s+"startlets/([a-z0-9_]+)/', re.M)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)
WINDOWS_HEADERS = {"windows.h", "shellapi.h", "shlobj.h", "psapi.h", "tlhelp32.h", "winuser.h"}


def faults(root):
    found = []
    source = root / "startlets"
    for path in sorted(source.rglob("*")):
        if path.suffix not in (".hpp", ".cpp", ".inc") or path.parent == source:
            continue
        folder = path.relative_to(source).parts[0]
        if folder not in LAYERS:
            found.append(f"{path.relative_to(root)}: folder '{folder}' has no place in LAYERS")
            continue
        text = path.read_text(encoding="utf-8")
        for included in OWN_INCLUDE.findall(text):
            if included not in LAYERS:
                found.append(f"{path.relative_to(root)}: includes unknown folder '{included}'")
            elif LAYERS.index(included) > LAYERS.index(folder):
                found.append(f"{path.relative_to(root)}: '{folder}' includes '{included}', "
                             "a layer above it")
        if folder not in WINDOWS_ONLY:
            for header in SYSTEM_INCLUDE.findall(text):
                if header.lower() in WINDOWS_HEADERS:
                    found.append(f"{path.relative_to(root)}: platform-free code includes <{header}>")
            if '"startlets/win32/' in text:
                found.append(f"{path.relative_to(root)}: platform-free code includes win32/")
    return found


def main():
    root = pathlib.Path(sys.argv[1])
    found = faults(root)
    for line in found:
        print(line)
    print(f"{len(found)} layer faults")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Checks that every source file includes only what its layer may use.

The core is a stack of layers (core/base, core/settings, core/sign, then core/project, core/link
and core/fleet side by side, then core/render on core/project; core/schedule on core/base and
core/settings (its faults are catalogue messages), core/fleet on it too);
the front ends (desktop/, cli/, simulator/, agent/) stand on the whole core and never include each
other. A core file includes no Qt Widgets header.
Tests, benchmarks, fuzz targets and the documentation tools may include anything.

Usage: check_layers.py [ROOT]   (the project's root by default). Exit status 1 lists every
include that breaks a rule, as FILE:LINE: the include, and the rule.
"""
import pathlib
import re
import sys

CORE = ["core/base", "core/settings", "core/sign", "core/project", "core/link", "core/render", "core/fleet",
        "core/schedule"]

# What each folder may include, besides itself.
MAY_USE = {
    "core/base": [],
    "core/settings": ["core/base"],
    "core/sign": ["core/base", "core/settings"],
    "core/project": ["core/base", "core/settings", "core/sign"],
    "core/link": ["core/base", "core/settings", "core/sign"],
    "core/render": ["core/base", "core/settings", "core/sign", "core/project"],
    "core/fleet": ["core/base", "core/settings", "core/sign", "core/schedule"],
    "core/schedule": ["core/base", "core/settings"],
    "desktop": CORE,
    "cli": CORE,
    "simulator": CORE,
    "agent": CORE,
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def widget_headers():
    """The names of Qt Widgets' headers (QWidget, QDialog ...), from the installed framework."""
    names = set()
    for folder in pathlib.Path("/usr/include").glob("*/qt6/QtWidgets"):
        names.update(p.name for p in folder.iterdir())
    for folder in pathlib.Path("/usr/include").glob("qt6/QtWidgets"):
        names.update(p.name for p in folder.iterdir())
    names.add("QtWidgets")
    return names


def folder_of(relative):
    """The layer or front end a file belongs to, or None for a folder the rules leave free."""
    text = relative.as_posix()
    for folder in MAY_USE:
        if text.startswith(folder + "/"):
            return folder
    return None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    widgets = widget_headers()
    faults = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        relative = path.relative_to(root)
        if relative.parts[0].startswith("build"):
            continue
        folder = folder_of(relative)
        if folder is None:
            continue
        allowed = [folder] + MAY_USE[folder]
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, target = match.groups()
            if kind == "<":
                name = target.split("/")[-1]
                if folder.startswith("core/") and (name in widgets or target.startswith("QtWidgets/")):
                    faults.append(f"{relative}:{number}: <{target}>: the core shows no widget")
                continue
            target_folder = folder_of(pathlib.PurePosixPath(target))
            if target_folder is None and target.split("/")[0] in ("tests", "bench", "fuzz", "docs"):
                faults.append(f"{relative}:{number}: \"{target}\": {folder} does not use test or tool code")
            elif target_folder is not None and target_folder not in allowed:
                faults.append(f"{relative}:{number}: \"{target}\": {folder} may use only "
                              + ", ".join(allowed))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) break the layering (scripts/check_layers.py)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

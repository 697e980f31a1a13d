#!/usr/bin/env python3
"""The layering check: the tree passes it, and each kind of broken rule fails it."""
import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check_layers.py"

# (file, its include line, whether the check must refuse it)
CASES = [
    ("core/render/Dots.cpp", '#include "core/project/MessageTable.h"', False),
    ("core/link/Port.cpp", '#include "core/sign/SignImage.h"', False),
    ("desktop/Form.cpp", '#include "core/link/TransferWorker.h"', False),
    ("core/link/Port.cpp", '#include "core/render/TextRasteriser.h"', True),   # a higher layer
    ("core/link/Port.cpp", '#include "core/project/MessageTable.h"', True),    # a sibling layer
    ("core/settings/Ini.cpp", '#include "desktop/CommandIds.h"', True),        # a front end
    ("desktop/Form.cpp", '#include "cli/CliSupport.h"', True),                 # a sibling front end
    ("simulator/Peer.cpp", '#include "desktop/GlintraView.h"', True),
    ("core/project/Record.h", "#include <QMessageBox>", True),                 # a widget in the core
    ("core/render/Dots.cpp", '#include "tests/TestSupport.h"', True),          # test code
]


def run(root):
    return subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)


def main():
    failures = 0
    whole = run(CHECK.parents[1])
    if whole.returncode != 0:
        print("the tree itself breaks the layering:\n" + whole.stdout)
        failures += 1
    for path, line, refused in CASES:
        with tempfile.TemporaryDirectory() as folder:
            file = pathlib.Path(folder) / path
            file.parent.mkdir(parents=True)
            file.write_text(f"// fixture\n{line}\n")
            result = run(folder)
            if (result.returncode != 0) != refused or (refused and f"{path}:2:" not in result.stdout):
                print(f"{path} with {line}: expected {'refusal' if refused else 'pass'}, got "
                      f"status {result.returncode}\n{result.stdout}")
                failures += 1
    print(f"{len(CASES) + 1 - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

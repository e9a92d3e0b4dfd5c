#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Line and branch coverage per folder, from a build compiled with --coverage
whose tests have run: pairset's layers one by one, the tools, dllswap.

    coverage-summary.py SOURCE_ROOT BUILD_DIR

Branches that only throw, and those the compiler knows are unreachable, are
left out. Prints a table; no figure fails the run.
"""
import json
import os
import subprocess
import sys
import tempfile

FOLDERS = [
    "pairset/core",
    "pairset/serialize",
    "pairset/diagnostics",
    "pairset/objects",
    "pairset/extensions",
    "pairset/platform",
    "tools",
    "dllswap",
]


def percent(covered, total):
    return "-" if total == 0 else f"{100.0 * covered / total:5.1f}%"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    root, build = (os.path.abspath(path) for path in sys.argv[1:])
    with tempfile.TemporaryDirectory() as scratch:
        summary = os.path.join(scratch, "summary.json")
        filters = [arg for folder in ("pairset", "tools", "dllswap") for arg in ("--filter", f"{root}/{folder}/")]
        subprocess.run(
            ["gcovr", "--root", root, "--object-directory", build, "-j", str(os.cpu_count() or 1),
             "--exclude-throw-branches", "--exclude-unreachable-branches", *filters,
             # CMake's own probes of the compiler are built with the flags too.
             "--exclude-directories", r".*/CMakeFiles/[0-9.]+",
             # A count that threads raced on is no reason to stop the summary.
             "--gcov-ignore-parse-errors",
             "--json-summary", summary],
            check=True, stdout=subprocess.DEVNULL)
        with open(summary, encoding="utf-8") as stream:
            files = json.load(stream)["files"]

    totals = {folder: [0, 0, 0, 0] for folder in FOLDERS + ["pairset"]}
    for entry in files:
        name = entry["filename"].replace(os.sep, "/")
        counts = (entry["line_covered"], entry["line_total"], entry["branch_covered"], entry["branch_total"])
        for folder in totals:
            if name.startswith(folder + "/"):
                totals[folder] = [a + b for a, b in zip(totals[folder], counts)]

    print(f"{'folder':<22}{'lines':>16}{'':>8}{'branches':>16}{'':>8}")
    for folder in FOLDERS + ["pairset"]:
        lines, line_total, branches, branch_total = totals[folder]
        label = "pairset (all)" if folder == "pairset" else folder
        print(f"{label:<22}{lines:>7} / {line_total:<6}{percent(lines, line_total):>8}"
              f"{branches:>7} / {branch_total:<6}{percent(branches, branch_total):>8}")


if __name__ == "__main__":
    main()

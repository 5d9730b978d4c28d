#!/usr/bin/env python3
"""Runs one package's build probe the way Cargo runs a build script.

    run_probe.py PACKAGE_ROOT PROGRAM

Meson's run_command() starts a command in the source folder of the calling
meson.build and cannot create a folder, while a probe expects the package
root as its working directory and an existing OUT_DIR. This script does those
two things and nothing else: it creates OUT_DIR (taken from the environment,
like RUSTC and TARGET, which pass through untouched), starts PROGRAM in
PACKAGE_ROOT with this script's own standard streams, and ends with the
program's status. A program ended by a signal has no status of its own; that
is reported as a failure on standard error, with status 101.
"""

import os
import subprocess
import sys


def main() -> int:
    if len(sys.argv) != 3:
        print("usage: run_probe.py PACKAGE_ROOT PROGRAM", file=sys.stderr)
        return 2
    root, program = sys.argv[1], sys.argv[2]
    out_dir = os.environ.get("OUT_DIR")
    if out_dir:
        os.makedirs(out_dir, exist_ok=True)
    try:
        status = subprocess.call([program], cwd=root)
    except OSError as error:
        print(f"run_probe.py: cannot run {program} in {root}: {error}", file=sys.stderr)
        return 101
    if status < 0:
        print(f"run_probe.py: {program} was ended by signal {-status}", file=sys.stderr)
        return 101
    return status


if __name__ == "__main__":
    sys.exit(main())

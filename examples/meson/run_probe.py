#!/usr/bin/env python3
"""Runs the build probes of Rust packages the way Cargo runs build scripts,
for build systems that run programs: Meson (meson.build beside this file) and
GN (../gn/BUILD.gn).

    run_probe.py target RUSTC WORD...
        Prints the TARGET of the Rust compiler command WORD... (RUSTC is its
        program, absolute): the value of its --target (for a target file, the
        file's name without .json, as Cargo names it), else the host triple
        RUSTC names (`RUSTC -vV`). On standard error, a warning when the
        environment's RUSTC names another compiler than RUSTC.
    run_probe.py configure ROOT PROGRAM RUSTC TARGET OUT_DIR
        Runs PROGRAM once and prints what its lines ask, one a line, paths
        absolute: "cfg NAME", "file PATH" and "folder PATH" (what to watch),
        "warning TEXT".
    run_probe.py rerun ROOT PROGRAM RUSTC TARGET OUT_DIR DEPFILE OUTPUT CRATE_ROOT LINE...
        The build-time run for a program whose lines name a folder: runs it
        again, fails unless it asks for the LINEs it asked for at configure
        time (warnings aside), writes DEPFILE naming every folder and file
        under those folders (so that ninja runs this again when one is added,
        renamed or removed), then OUTPUT: a copy of CRATE_ROOT, or an empty
        file when CRATE_ROOT is ''.
    run_probe.py gn RUSTC TARGET OUT_ROOT [NAME ROOT PROGRAM]...
        Probes every package NAME for GN's exec_script, which sets no
        environment and keeps no standard error: TARGET '' is RUSTC's host
        triple, OUT_DIR is OUT_ROOT/NAME, a PROGRAM without a folder is looked
        up on PATH. Prints a GN scope: `target`, `packages` (per package its
        `name`, `cfgs` and `out_dir`), `watch` (the files and folders to
        regenerate on: those the lines name, the programs, RUSTC) and
        `warnings`.
    run_probe.py depend
        Does nothing: GN attaches the paths to watch to this call.

Each run starts PROGRAM in ROOT (the package root) with RUSTC, TARGET and
OUT_DIR set, as Cargo would, and an empty OUT_DIR. A program that fails, is
ended by a signal, or writes a line this does not handle stops the run with
a diagnostic on standard error and status 1; the lines it wrote are not used,
and the previous OUT_DIR, set aside while it ran, is put back, so that a
failed run never leaves half a generated file where the compilation reads it.
"""

import os
import shutil
import subprocess
import sys


class ProbeFailed(Exception):
    """A run that must stop the build; the text is its diagnostic."""


def run_program(root, program, rustc, target, out_dir):
    """Runs PROGRAM once; returns its standard output's lines."""
    environment = dict(os.environ, RUSTC=rustc, TARGET=target, OUT_DIR=out_dir)
    try:
        result = subprocess.run([program], cwd=root, env=environment, check=False,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except OSError as error:
        raise ProbeFailed(f"the build probe {program} could not start in {root}: {error}") from None
    if result.returncode != 0:
        if result.returncode < 0:
            how = f"was ended by signal {-result.returncode}"
        else:
            how = f"failed with status {result.returncode}"
        raise ProbeFailed(f"the build probe {program} {how}:\n"
                          + result.stderr.decode("utf-8", "replace").rstrip())
    try:
        return result.stdout.decode("utf-8").splitlines()
    except UnicodeDecodeError as error:
        raise ProbeFailed(f"the build probe {program} wrote a line that is not UTF-8: {error}") from None


def requests(root, program, lines):
    """What the lines ask for, as (kind, value) pairs: cfg, file, folder, warning."""
    asked = []
    for line in lines:
        key, _, value = line.partition("=")
        if key == "cargo:rustc-cfg":
            asked.append(("cfg", value))
        elif key == "cargo:rerun-if-changed":
            path = os.path.join(root, value)
            if os.path.isdir(path):
                asked.append(("folder", path))
            elif os.path.isfile(path):
                asked.append(("file", path))
            else:
                raise ProbeFailed(f"{program} asks to watch {path}, which does not exist")
        elif key == "cargo:warning":
            asked.append(("warning", value))
        elif line:
            raise ProbeFailed(f"{program} wrote a line this build does not handle: {line}")
    return asked


def probe(root, program, rustc, target, out_dir):
    """Runs PROGRAM with an empty OUT_DIR and returns what its lines ask for; on
    any failure, puts the previous OUT_DIR back."""
    out_dir = os.path.normpath(out_dir)
    previous = out_dir + ".previous"
    if os.path.isdir(previous):
        # An earlier run was stopped half-way: what it set aside was the last good output.
        shutil.rmtree(out_dir, ignore_errors=True)
        os.replace(previous, out_dir)
    if os.path.isdir(out_dir):
        os.replace(out_dir, previous)
    os.makedirs(out_dir)
    try:
        asked = requests(root, program, run_program(root, program, rustc, target, out_dir))
    except ProbeFailed:
        shutil.rmtree(out_dir, ignore_errors=True)
        if os.path.isdir(previous):
            os.replace(previous, out_dir)
        raise
    shutil.rmtree(previous, ignore_errors=True)
    return asked


def host_triple(rustc):
    """The host triple RUSTC names."""
    try:
        answer = subprocess.run([rustc, "-vV"], check=True, stdout=subprocess.PIPE).stdout.decode()
    except (OSError, subprocess.CalledProcessError) as error:
        raise ProbeFailed(f"{rustc} -vV failed: {error}") from None
    for line in answer.splitlines():
        if line.startswith("host: "):
            return line[len("host: "):].strip()
    raise ProbeFailed(f"{rustc} -vV names no host triple")


def command_target(rustc, words):
    """TARGET for a compiler command: its --target, else RUSTC's host triple."""
    target = ""
    for index, word in enumerate(words):
        if word == "--target" and index + 1 < len(words):
            target = words[index + 1]
        elif word.startswith("--target="):
            target = word[len("--target="):]
    if target.endswith(".json"):
        return os.path.splitext(os.path.basename(target))[0]
    return target or host_triple(rustc)


def same_program(first, second):
    """Whether two commands start the same file."""
    found = [shutil.which(name) for name in (first, second)]
    return None not in found and os.path.realpath(found[0]) == os.path.realpath(found[1])


def depfile_path(path):
    """PATH as ninja reads it from a dependency file, or None where it cannot."""
    # ninja 1.11 ends a path at any of these and knows no escape for them.
    if any(character in path for character in "\"&'*;<>?^`|\n\r\t"):
        return None
    return path.replace("$", "$$").replace("#", "\\#").replace(" ", "\\ ")


def readable_ancestor(path):
    """PATH, or the nearest folder above it that ninja reads whole from a dependency file."""
    while depfile_path(path) is None and os.path.dirname(path) != path:
        path = os.path.dirname(path)
    return path


def watched_paths(folder):
    """FOLDER and every folder and file under it, as a dependency file names them."""
    paths = []
    for parent, folders, files in os.walk(folder):
        named = depfile_path(parent)
        if named is None:
            folders[:] = []  # its parent's entry still sees it added, renamed or removed
            continue
        paths.append(named)
        paths.extend(p for p in (depfile_path(os.path.join(parent, f)) for f in files) if p)
    return paths


def rerun(root, program, rustc, target, out_dir, depfile, output, crate_root, expected):
    asked = probe(root, program, rustc, target, out_dir)
    for kind, value in asked:
        if kind == "warning":
            print(f"{os.path.basename(program)}: warning: {value}")
    lines = [f"{kind} {value}" for kind, value in asked if kind != "warning"]
    if lines != expected:
        raise ProbeFailed(
            f"{program} asks for other flags or paths than at configure time; "
            f"configure again: ninja -C {os.getcwd()} reconfigure\n"
            f"then: {' | '.join(expected)}\nnow:  {' | '.join(lines)}")
    paths = [path for kind, value in asked if kind == "folder" for path in watched_paths(value)]
    with open(depfile, "w", encoding="utf-8") as dependencies:
        dependencies.write(f"{depfile_path(output)}: {' '.join(paths)}\n")
    if crate_root:
        shutil.copyfile(crate_root, output)
    else:
        open(output, "w", encoding="utf-8").close()


def gn_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("$", "\\$") + '"'


def gn_list(texts):
    return "[" + ", ".join(gn_string(text) for text in texts) + "]"


def gn(rustc, target, out_root, triplets):
    target = target or host_triple(rustc)
    watch = [shutil.which(rustc) or rustc]
    packages, warnings = [], []
    for name, root, program in zip(triplets[0::3], triplets[1::3], triplets[2::3]):
        found = shutil.which(program)  # the programs run in another folder: made absolute
        if found is None:
            raise ProbeFailed(f"{name}: the build probe {program} was not found (PATH, or name "
                              f"its folder with the build argument probe_bin_dir)")
        found = os.path.abspath(found)
        out_dir = os.path.join(out_root, name)
        try:
            asked = probe(root, found, rustc, target, out_dir)
        except ProbeFailed as failure:
            raise ProbeFailed(f"{name}: {failure}") from None
        for path in [found] + [value for kind, value in asked if kind in ("file", "folder")]:
            # GN lists them in a dependency file of ninja's: a path ninja would cut
            # short would leave the build regenerating itself forever.
            watch.append(readable_ancestor(path))
            if watch[-1] != path:
                warnings.append(f"{name}: ninja cannot read {path} from a dependency file; "
                                f"watching {watch[-1]} instead")
        warnings.extend(f"{name}: {value}" for kind, value in asked if kind == "warning")
        cfgs = [value for kind, value in asked if kind == "cfg"]
        packages.append(f"{{ name = {gn_string(name)} cfgs = {gn_list(cfgs)} "
                        f"out_dir = {gn_string(out_dir)} }}")
    print(f"target = {gn_string(target)}")
    print("packages = [\n  " + ",\n  ".join(packages) + "\n]")
    print(f"watch = {gn_list(watch)}")
    print(f"warnings = {gn_list(warnings)}")


def main(arguments):
    mode, arguments = (arguments[0], arguments[1:]) if arguments else ("", [])
    if mode == "target" and len(arguments) >= 1:
        rustc, words = arguments[0], arguments[1:]
        print(command_target(rustc, words))
        named = os.environ.get("RUSTC", "").split()
        if named and not same_program(named[0], rustc):
            print(f"RUSTC={os.environ['RUSTC']} is not the compiler this build uses ({rustc}), "
                  "chosen when it was first configured; only `meson setup --wipe` changes it",
                  file=sys.stderr)
    elif mode == "configure" and len(arguments) == 5:
        for kind, value in probe(*arguments):
            if "\n" in value:
                raise ProbeFailed(f"{arguments[1]} names a path with a line break: {value!r}")
            print(f"{kind} {value}")
    elif mode == "rerun" and len(arguments) >= 8:
        rerun(*arguments[:8], expected=arguments[8:])
    elif mode == "gn" and len(arguments) >= 3 and len(arguments[3:]) % 3 == 0:
        gn(arguments[0], arguments[1], arguments[2], arguments[3:])
    elif mode != "depend" or arguments:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except ProbeFailed as failure:
        print(failure, file=sys.stderr)
        sys.exit(1)

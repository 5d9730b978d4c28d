#!/usr/bin/env python3
"""Runs the build probes of Rust packages the way Cargo runs build scripts,
for build systems that run programs: Meson (../meson/meson.build) and GN
(../gn/build_probes.gni). Standard library only; one mode per build step:

    run_probe.py compiler WORD...
        For the Rust compiler command WORD... (a launcher such as a compiler
        cache may come first): prints the word that is the compiler itself,
        which the probes get as RUSTC, then its TARGET: the command's
        --target (for a target file, the file's name without .json, as Cargo
        names it), else the compiler's host triple. On standard error, a
        warning when the environment's RUSTC names another compiler.
    run_probe.py configure ROOT PROGRAM RUSTC TARGET OUT_DIR
        Runs PROGRAM once and prints what its lines ask, one a line, paths
        absolute: "cfg NAME", "file PATH" and "folder PATH" (what to watch),
        "missing PATH" (a path to watch that is not there), "warning TEXT";
        last, "writes OUT_DIR" when the program wrote anything into OUT_DIR.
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
        regenerate on: those the lines name with everything below the
        folders, the programs, RUSTC) and `warnings`.
    run_probe.py depend
        Does nothing: GN attaches the paths to watch to this call.

Each run starts PROGRAM in ROOT (the package root) with RUSTC, TARGET and
OUT_DIR set, as Cargo would, and an empty OUT_DIR. Its standard output is
read as Cargo reads a build script's: lines end at a line feed alone, each is
trimmed of white space, and a line that does not start with `cargo:` is
refused here rather than dropped. A program that fails, is ended by a signal,
or writes a line this does not handle stops the run with one diagnostic on
standard error and status 1; the lines it wrote are not used, and the
previous OUT_DIR, set aside while it ran, is put back, so that a failed run
never leaves half a generated file where the compilation reads it. A file the
run writes with the same bytes as the previous run's keeps the previous file,
time included, so that nothing compiles again for it. One run at a time uses
an OUT_DIR: a second waits for the first.
"""

import argparse
import errno
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

if os.name == "nt":
    import msvcrt
else:
    import fcntl


class ProbeFailed(Exception):
    """A run that must stop the build; the text is its diagnostic."""


# What Rust's str::trim takes away: the Unicode White_Space characters.
RUST_WHITE_SPACE = "\t\n\v\f\r \x85\xa0\u1680" + "".join(map(chr, range(0x2000, 0x200b))) \
    + "\u2028\u2029\u202f\u205f\u3000"


def run_program(root, program, rustc, target, out_dir):
    """Runs PROGRAM once; returns its standard output as bytes."""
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
    return result.stdout


def directive_lines(program, output):
    """The lines of OUTPUT as Cargo splits them: at a line feed only, each trimmed."""
    lines = []
    for line in output.split(b"\n"):
        try:
            lines.append(line.decode("utf-8").strip(RUST_WHITE_SPACE))
        except UnicodeDecodeError as error:
            raise ProbeFailed(f"the build probe {program} wrote a line that is not UTF-8: {error}") from None
    return lines


def valid_cfg(value):
    """Whether rustc takes VALUE after --cfg: NAME or NAME="TEXT"."""
    name, equals, text = value.partition("=")
    if not name.isidentifier():
        return False
    # TEXT is a string literal; the one a program writes has no quote inside.
    return not equals or (len(text) >= 2 and text[0] == text[-1] == '"' and '"' not in text[1:-1])


def requests(root, program, lines):
    """What the lines ask for, as (kind, value) pairs: cfg, file, folder, missing, warning."""
    asked = []
    for line in lines:
        if not line:
            continue
        key, equals, value = line.partition("=")
        if key.startswith("cargo:") and not equals:
            # Cargo stops the build on a directive without a value.
            raise ProbeFailed(f"{program} wrote a directive without `=`, which Cargo refuses: {line!r}")
        if key == "cargo:rustc-cfg":
            if not valid_cfg(value):
                raise ProbeFailed(f"{program} asks for a cfg rustc refuses: {line!r}")
            asked.append(("cfg", value))
        elif key == "cargo:rerun-if-changed":
            path = os.path.normpath(os.path.join(root, value))
            if os.path.isdir(path):
                asked.append(("folder", path))
            elif os.path.isfile(path):
                asked.append(("file", path))
            else:
                # Cargo accepts it and runs the program again at every build.
                asked.append(("missing", path))
        elif key == "cargo:warning":
            asked.append(("warning", value))
        else:
            raise ProbeFailed(f"{program} wrote a line this build does not handle: {line}")
    return asked


def out_dir_lock(out_dir):
    """Opens and takes the lock of OUT_DIR, a file beside it; closing it releases it."""
    lock = open(out_dir + ".lock", "a+b")
    try:
        if os.name == "nt":
            lock.seek(0)
            while True:
                try:
                    msvcrt.locking(lock.fileno(), msvcrt.LK_LOCK, 1)
                    break
                except OSError as error:
                    # LK_LOCK gives up after ten seconds; the other run may take longer.
                    if error.errno != errno.EDEADLOCK:
                        raise
        else:
            fcntl.flock(lock.fileno(), fcntl.LOCK_EX)
    except BaseException:
        lock.close()
        raise
    return lock


def check_out_dir(out_dir):
    """Fails unless OUT_DIR's folder can be made and written, before any program runs."""
    parent = os.path.dirname(os.path.normpath(out_dir))
    try:
        os.makedirs(parent, exist_ok=True)
        # A file made and removed: what access() says, a read-only mount or ACLs may belie.
        descriptor, name = tempfile.mkstemp(dir=parent, prefix=".probe-check-")
        os.close(descriptor)
        os.remove(name)
    except OSError as error:
        raise ProbeFailed(f"OUT_DIR {out_dir} cannot be made: {error.strerror}: "
                          f"{error.filename or parent}") from None


def keep_unchanged(out_dir, previous):
    """Puts back each file of PREVIOUS whose bytes OUT_DIR holds again, with its time."""
    for parent, _, files in os.walk(out_dir):
        for name in files:
            new = os.path.join(parent, name)
            old = os.path.join(previous, os.path.relpath(new, out_dir))
            if os.path.isfile(old) and not os.path.islink(old) and not os.path.islink(new) \
                    and filecmp.cmp(old, new, shallow=False):
                os.replace(old, new)


def probe(root, program, rustc, target, out_dir):
    """Runs PROGRAM with an empty OUT_DIR and returns what its lines ask for; on
    any failure, puts the previous OUT_DIR back."""
    out_dir = os.path.normpath(out_dir)
    previous = out_dir + ".previous"
    try:
        with out_dir_lock(out_dir):
            if os.path.isdir(previous):
                # An earlier run was stopped half-way: what it set aside was the last good output.
                shutil.rmtree(out_dir, ignore_errors=True)
                os.replace(previous, out_dir)
            if os.path.isdir(out_dir):
                os.replace(out_dir, previous)
            os.makedirs(out_dir)
            try:
                output = run_program(root, program, rustc, target, out_dir)
                asked = requests(root, program, directive_lines(program, output))
            except ProbeFailed:
                shutil.rmtree(out_dir, ignore_errors=True)
                if os.path.isdir(previous):
                    os.replace(previous, out_dir)
                raise
            if os.path.isdir(previous):
                keep_unchanged(out_dir, previous)
            shutil.rmtree(previous, ignore_errors=True)
            return asked
    except OSError as error:
        raise ProbeFailed(f"OUT_DIR {out_dir}: {error.strerror}: {error.filename or out_dir}") from None


def host_triple(rustc):
    """The host triple RUSTC names; fails unless RUSTC answers as a Rust compiler."""
    try:
        result = subprocess.run([rustc, "-vV"], check=False, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except OSError as error:
        raise ProbeFailed(f"the Rust compiler {rustc} could not start: {error}") from None
    answer = result.stdout.decode("utf-8", "replace")
    if result.returncode != 0 or not answer.startswith("rustc "):
        said = (answer + result.stderr.decode("utf-8", "replace")).strip().splitlines()
        raise ProbeFailed(f"{rustc} -vV does not answer as a Rust compiler "
                          f"(status {result.returncode}{': ' + said[0] if said else ''})")
    for line in answer.splitlines():
        if line.startswith("host: "):
            return line[len("host: "):].strip()
    raise ProbeFailed(f"{rustc} -vV names no host triple")


def command_compiler(words):
    """The compiler of a compiler command: its last word before the first option.

    Words before it are a launcher (a compiler cache, `env`), which Cargo would
    call RUSTC_WRAPPER; the programs' RUSTC is the compiler itself."""
    compiler = words[0]
    for word in words:
        if word.startswith("-"):
            break
        compiler = word
    return compiler


def command_target(rustc, words):
    """TARGET for a compiler command: its --target, else RUSTC's host triple.
    RUSTC must answer as a Rust compiler either way."""
    host = host_triple(rustc)
    target = ""
    for index, word in enumerate(words):
        if word == "--target" and index + 1 < len(words):
            target = words[index + 1]
        elif word.startswith("--target="):
            target = word[len("--target="):]
    if target.endswith(".json"):
        return os.path.splitext(os.path.basename(target))[0]
    return target or host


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


def ninja_path(path):
    """PATH as a dependency file written for ninja names it, or None where ninja
    cannot read it: relative to the build folder (the working directory), as GN
    writes its own, so that only the part below the common folder counts."""
    return depfile_path(os.path.relpath(path))


def readable_ancestor(path):
    """PATH, or the nearest folder above it that ninja reads whole from a dependency file."""
    while ninja_path(path) is None and os.path.dirname(path) != path:
        path = os.path.dirname(path)
    return path


def existing_ancestor(path):
    """The nearest folder above PATH that exists: its entries change when PATH appears."""
    path = os.path.dirname(path)
    while not os.path.isdir(path) and os.path.dirname(path) != path:
        path = os.path.dirname(path)
    return path


def tree(folder):
    """FOLDER and every folder and file under it that ninja can read from a
    dependency file, as absolute paths."""
    paths = []
    for parent, folders, files in os.walk(folder):
        if ninja_path(parent) is None:
            folders[:] = []  # its parent's entry still sees it added, renamed or removed
            continue
        paths.append(parent)
        paths.extend(p for p in (os.path.join(parent, f) for f in files) if ninja_path(p))
    return paths


def watched_paths(folder):
    """FOLDER and every folder and file under it, as a dependency file names them."""
    return [ninja_path(path) for path in tree(folder)]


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
    write_if_changed(depfile, f"{depfile_path(output)}: {' '.join(paths)}\n".encode("utf-8"))
    if crate_root:
        shutil.copyfile(crate_root, output)
    else:
        open(output, "w", encoding="utf-8").close()


def write_if_changed(path, content):
    """Writes CONTENT to PATH unless it holds it already, by a rename."""
    try:
        with open(path, "rb") as current:
            if current.read() == content:
                return
    except FileNotFoundError:
        pass
    with open(path + ".new", "wb") as new:
        new.write(content)
    os.replace(path + ".new", path)


def gn_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("$", "\\$") + '"'


def gn_list(texts):
    return "[" + ", ".join(gn_string(text) for text in texts) + "]"


def gn(rustc, target, out_root, triplets):
    # GN's strings hold no line feed: one in a path stops `gn gen` on the answer
    # after every program ran, so it is refused first.
    for text in [rustc, target, out_root] + triplets:
        if "\n" in text:
            raise ProbeFailed(f"GN cannot take a path with a line feed: {text!r}")
    packages = list(zip(triplets[0::3], triplets[1::3], triplets[2::3]))
    found = {}
    for name, _, program in packages:
        located = shutil.which(program)  # the programs run in another folder: made absolute
        if located is None:
            raise ProbeFailed(f"{name}: the build probe {program} was not found (PATH, or name "
                              f"its folder with the build argument probe_bin_dir)")
        found[name] = os.path.abspath(located)
    for name, _, _ in packages:
        check_out_dir(os.path.join(out_root, name))
    target = target or host_triple(rustc)
    watch = [os.path.abspath(shutil.which(rustc) or rustc)]
    scopes, warnings = [], []
    for name, root, _ in packages:
        out_dir = os.path.join(out_root, name)
        try:
            asked = probe(root, found[name], rustc, target, out_dir)
        except ProbeFailed as failure:
            raise ProbeFailed(f"{name}: {failure}") from None
        named = [found[name]]
        for kind, value in asked:
            if kind == "file":
                named.append(value)
            elif kind == "folder":
                # The folder as any path (its parent when ninja cannot read it);
                # below it, what ninja can read, a folder it cannot skipped whole.
                named.append(value)
                named.extend(tree(value)[1:])
            elif kind == "missing":
                # Its folder's entries change when it appears.
                named.append(existing_ancestor(value))
        for path in named:
            # GN lists them in a dependency file of ninja's: a path ninja would cut
            # short would leave the build regenerating itself forever.
            watch.append(readable_ancestor(path))
            if watch[-1] != path:
                warnings.append(f"{name}: ninja cannot read {path} from a dependency file; "
                                f"watching {watch[-1]} instead")
        warnings.extend(f"{name}: {value}" for kind, value in asked if kind == "warning")
        cfgs = [value for kind, value in asked if kind == "cfg"]
        scopes.append(f"{{ name = {gn_string(name)} cfgs = {gn_list(cfgs)} "
                      f"out_dir = {gn_string(out_dir)} }}")
    print(f"target = {gn_string(target)}")
    print("packages = [\n  " + ",\n  ".join(scopes) + "\n]")
    print(f"watch = {gn_list(list(dict.fromkeys(watch)))}")
    print(f"warnings = {gn_list(warnings)}")


def compiler(words):
    rustc = command_compiler(words)
    print(rustc)
    print(command_target(rustc, words))
    named = os.environ.get("RUSTC", "").split()
    if named and not same_program(named[0], rustc):
        print(f"RUSTC={os.environ['RUSTC']} is not the compiler this build uses ({rustc}), "
              "chosen when it was first configured; only `meson setup --wipe` changes it",
              file=sys.stderr)


def configure(root, program, rustc, target, out_dir):
    check_out_dir(out_dir)
    for kind, value in probe(root, program, rustc, target, out_dir):
        print(f"{kind} {value}")
    # What a program writes into OUT_DIR its package reads with env!("OUT_DIR").
    if os.listdir(out_dir):
        print(f"writes {os.path.normpath(out_dir)}")


def parser():
    """The command line: one subcommand per mode (see the module's text)."""
    top = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                  formatter_class=argparse.RawDescriptionHelpFormatter)
    modes = top.add_subparsers(dest="mode", required=True)
    mode = modes.add_parser("compiler", help="the compiler of a command, and its target")
    # The command's own options (--target) are words, not this program's options.
    mode.add_argument("words", nargs=argparse.REMAINDER, metavar="WORD")
    mode = modes.add_parser("configure", help="run a program at configure time")
    for name in ("root", "program", "rustc", "target", "out_dir"):
        mode.add_argument(name, metavar=name.upper())
    mode = modes.add_parser("rerun", help="run a program again at build time")
    for name in ("root", "program", "rustc", "target", "out_dir", "depfile", "output", "crate_root"):
        mode.add_argument(name, metavar=name.upper())
    mode.add_argument("expected", nargs="*", metavar="LINE")
    mode = modes.add_parser("gn", help="run every program for GN's exec_script")
    for name in ("rustc", "target", "out_root"):
        mode.add_argument(name, metavar=name.upper())
    mode.add_argument("packages", nargs="*", metavar="NAME ROOT PROGRAM")
    modes.add_parser("depend", help="nothing: GN's file dependencies hang on it")
    return top


def main(arguments):
    top = parser()
    options = top.parse_args(arguments)
    if options.mode == "compiler":
        if not options.words:
            top.error("compiler: a command is needed")
        compiler(options.words)
    elif options.mode == "configure":
        configure(options.root, options.program, options.rustc, options.target, options.out_dir)
    elif options.mode == "rerun":
        rerun(options.root, options.program, options.rustc, options.target, options.out_dir,
              options.depfile, options.output, options.crate_root, options.expected)
    elif options.mode == "gn":
        if len(options.packages) % 3:
            top.error("gn: each package is three words, NAME ROOT PROGRAM")
        gn(options.rustc, options.target, options.out_root, options.packages)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except ProbeFailed as failure:
        print(failure, file=sys.stderr)
        sys.exit(1)

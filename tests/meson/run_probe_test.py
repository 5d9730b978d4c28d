"""Tests of examples/meson/run_probe.py, the helper that runs the programs for
Meson and GN, on the parts the example builds do not reach: the forms of
--target, what survives a failed run in OUT_DIR, and the dependency file as
ninja reads it back.

    python3 run_probe_test.py     (ninja on PATH)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "examples", "meson"))
import run_probe  # noqa: E402


def write_script(path, *lines):
    with open(path, "w", encoding="utf-8") as script:
        script.write("#!/bin/sh\n" + "\n".join(lines) + "\n")
    os.chmod(path, 0o755)


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)


class Target(Folder):
    def test_target_from_the_command_else_the_host(self):
        rustc = os.path.join(self.dir, "rustc")
        write_script(rustc, 'echo "rustc 1.70.0"', 'echo "host: x86_64-fake-linux-gnu"')
        cases = [
            ([rustc], "x86_64-fake-linux-gnu"),
            ([rustc, "-C", "linker=cc"], "x86_64-fake-linux-gnu"),
            ([rustc, "--target", "x86_64-pc-windows-gnu"], "x86_64-pc-windows-gnu"),
            ([rustc, "--target=thumbv6m-none-eabi"], "thumbv6m-none-eabi"),
            ([rustc, "--target", "/specs/thumbv6m-custom.json"], "thumbv6m-custom"),
        ]
        for words, target in cases:
            with self.subTest(words=words[1:]):
                self.assertEqual(run_probe.command_target(rustc, words), target)

    def test_no_host_triple_is_a_failure(self):
        rustc = os.path.join(self.dir, "rustc")
        write_script(rustc, 'echo "rustc 1.70.0"')
        with self.assertRaisesRegex(run_probe.ProbeFailed, "names no host triple"):
            run_probe.command_target(rustc, [rustc])


class OutDir(Folder):
    """A run that fails, however, leaves the OUT_DIR of the last one that did not."""

    def probe(self, *body):
        program = os.path.join(self.dir, "program")
        write_script(program, *body)
        return run_probe.probe(self.dir, program, "rustc", "x86_64-unknown-linux-gnu", self.out_dir)

    def setUp(self):
        super().setUp()
        self.out_dir = os.path.join(self.dir, "out")
        self.probe('echo complete > "$OUT_DIR/manifest"', "echo cargo:rustc-cfg=first")

    def manifest(self):
        with open(os.path.join(self.out_dir, "manifest"), encoding="utf-8") as manifest:
            return manifest.read()

    def test_failed_runs_leave_the_previous_output(self):
        failures = [
            ("status 101", ['echo half > "$OUT_DIR/manifest"', "echo cargo:rustc-cfg=x", "exit 101"]),
            ("signal", ['echo half > "$OUT_DIR/manifest"', "kill -9 $$"]),
            ("unknown line", ['echo half > "$OUT_DIR/manifest"', "echo cargo:rustc-link-lib=z"]),
            ("missing path", ['echo half > "$OUT_DIR/manifest"', "echo cargo:rerun-if-changed=nowhere"]),
        ]
        for what, body in failures:
            with self.subTest(what):
                with self.assertRaises(run_probe.ProbeFailed):
                    self.probe(*body)
                self.assertEqual(self.manifest(), "complete\n")
                self.assertFalse(os.path.exists(self.out_dir + ".previous"))

    def test_a_success_replaces_the_output_and_starts_empty(self):
        asked = self.probe('entries=$(ls -A "$OUT_DIR")', 'echo "[$entries]" > "$OUT_DIR/listing"', "echo cargo:rustc-cfg=second",
                           "echo cargo:rerun-if-changed=.", "echo cargo:warning=note")
        self.assertEqual(asked, [("cfg", "second"), ("folder", os.path.join(self.dir, ".")),
                                 ("warning", "note")])
        with open(os.path.join(self.out_dir, "listing"), encoding="utf-8") as listing:
            self.assertEqual(listing.read(), "[]\n")
        self.assertFalse(os.path.exists(os.path.join(self.out_dir, "manifest")))
        self.assertFalse(os.path.exists(self.out_dir + ".previous"))

    def test_a_run_stopped_half_way_is_undone_by_the_next(self):
        # What a killed helper leaves: the good output set aside, half a new one.
        os.replace(self.out_dir, self.out_dir + ".previous")
        os.makedirs(self.out_dir)
        with self.assertRaises(run_probe.ProbeFailed):
            self.probe("exit 1")
        self.assertEqual(self.manifest(), "complete\n")


@unittest.skipIf(shutil.which("ninja") is None, "ninja not on PATH (Debian: ninja-build)")
class DependencyFile(Folder):
    def test_ninja_reads_back_every_path_it_can(self):
        folder = os.path.join(self.dir, "registry")
        readable = ["plain", "with space", "hash#", "dollar$", "café"]
        for name in readable + ["it's", "a|b"]:
            os.makedirs(os.path.join(folder, name))
            open(os.path.join(folder, name, "extension.xml"), "w").close()
        with open(os.path.join(self.dir, "build.ninja"), "w", encoding="utf-8") as build:
            build.write("rule step\n  command = %s %s $out $depfile\n  depfile = $out.d\n"
                        "  deps = gcc\nbuild out: step\n" % (sys.executable, "write.py"))
        with open(os.path.join(self.dir, "write.py"), "w", encoding="utf-8") as script:
            script.write("import sys\nsys.path.insert(0, %r)\nimport run_probe\n"
                         "paths = run_probe.watched_paths(%r)\n"
                         "open(sys.argv[2], 'w').write(sys.argv[1] + ': ' + ' '.join(paths) + '\\n')\n"
                         "open(sys.argv[1], 'w').close()\n" % (os.path.dirname(run_probe.__file__), folder))
        subprocess.run(["ninja", "-C", self.dir], check=True, stdout=subprocess.DEVNULL)
        deps = subprocess.run(["ninja", "-C", self.dir, "-t", "deps", "out"], check=True,
                              stdout=subprocess.PIPE).stdout.decode().splitlines()[1:]
        expected = [folder] + [os.path.join(folder, name) for name in readable] \
            + [os.path.join(folder, name, "extension.xml") for name in readable]
        self.assertEqual(sorted(line.strip() for line in deps if line.strip()), sorted(expected))
        # Nothing changed: ninja finds every path it was given and has no work.
        again = subprocess.run(["ninja", "-C", self.dir, "-n", "-d", "explain"], check=True,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout.decode()
        self.assertIn("no work to do", again)


if __name__ == "__main__":
    unittest.main()

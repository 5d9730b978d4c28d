"""Tests of examples/build_systems/run_probe.py, the helper that runs the
programs for Meson and GN, on the parts the example builds do not reach: the
compiler and the forms of --target, the lines as Cargo reads them, what
survives a failed or concurrent run in OUT_DIR, what GN is told to watch, and
the dependency file as ninja reads it back.

    python3 run_probe_test.py     (ninja on PATH)
"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "examples", "build_systems"))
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

    def test_the_compiler_follows_a_launcher(self):
        cases = [
            (["rustc"], "rustc"),
            (["/usr/bin/rustc", "--target", "x86_64-pc-windows-gnu"], "/usr/bin/rustc"),
            (["/opt/launcher", "rustc"], "rustc"),
            (["/opt/launcher", "/usr/bin/rustc", "--target", "x86_64-pc-windows-gnu", "-C", "x"],
             "/usr/bin/rustc"),
        ]
        for words, compiler in cases:
            with self.subTest(words=words):
                self.assertEqual(run_probe.command_compiler(words), compiler)

    def test_a_compiler_that_is_no_rust_compiler_is_a_failure(self):
        # A launcher taken for the compiler would give every probe no version,
        # hence no flags, even with --target in the command.
        launcher = os.path.join(self.dir, "launcher")
        write_script(launcher, 'exec "$@"')
        with self.assertRaisesRegex(run_probe.ProbeFailed, "does not answer as a Rust compiler"):
            run_probe.command_target(launcher, [launcher, "--target", "x86_64-pc-windows-gnu"])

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
            ("cfg refused", ['echo half > "$OUT_DIR/manifest"', "echo cargo:rustc-cfg="]),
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
        self.assertEqual(asked, [("cfg", "second"), ("folder", self.dir),
                                 ("warning", "note")])
        with open(os.path.join(self.out_dir, "listing"), encoding="utf-8") as listing:
            self.assertEqual(listing.read(), "[]\n")
        self.assertFalse(os.path.exists(os.path.join(self.out_dir, "manifest")))
        self.assertFalse(os.path.exists(self.out_dir + ".previous"))

    def test_unchanged_files_keep_their_time(self):
        old = os.path.join(self.out_dir, "manifest")
        os.utime(old, (1000000000, 1000000000))
        self.probe('echo complete > "$OUT_DIR/manifest"', 'echo new > "$OUT_DIR/other"')
        self.assertEqual(os.stat(old).st_mtime, 1000000000)
        self.probe('echo changed > "$OUT_DIR/manifest"')
        self.assertEqual(self.manifest(), "changed\n")
        self.assertNotEqual(os.stat(old).st_mtime, 1000000000)

    def test_a_concurrent_failing_run_leaves_the_successful_output(self):
        # Two setups of one build folder: the slow run succeeds, the quick one
        # started meanwhile fails; the successful run's output must stay.
        slow = os.path.join(self.dir, "slow")
        write_script(slow, 'echo second > "$OUT_DIR/manifest"', "sleep 1", "echo cargo:rustc-cfg=second")
        failing = os.path.join(self.dir, "failing")
        write_script(failing, 'echo half > "$OUT_DIR/manifest"', "exit 101")
        helper = run_probe.__file__
        command = [sys.executable, helper, "configure", self.dir]
        first = subprocess.Popen(command + [slow, "rustc", "x86_64-unknown-linux-gnu", self.out_dir],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = 50
        while not os.path.exists(os.path.join(self.out_dir, "manifest")) or self.manifest() != "second\n":
            deadline -= 1
            self.assertGreater(deadline, 0, "the slow program did not start")
            subprocess.run(["sleep", "0.1"], check=True)
        second = subprocess.run(command + [failing, "rustc", "x86_64-unknown-linux-gnu", self.out_dir],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        output, _ = first.communicate()
        self.assertEqual((first.returncode, output),
                         (0, b"cfg second\nwrites " + self.out_dir.encode() + b"\n"))
        self.assertEqual(second.returncode, 1)
        self.assertEqual(self.manifest(), "second\n")

    def test_configure_says_whether_this_run_wrote_into_out_dir(self):
        # The Meson block gives OUT_DIR to the compilation of a package whose
        # program writes there; the previous run's manifest does not count.
        program = os.path.join(self.dir, "program")
        written = b"writes " + self.out_dir.encode() + b"\n"
        for body, expected in [
            (["echo cargo:rustc-cfg=x"], b"cfg x\n"),
            (['echo m > "$OUT_DIR/manifest"', "echo cargo:rustc-cfg=x"], b"cfg x\n" + written),
            (['mkdir "$OUT_DIR/empty"'], written),
        ]:
            write_script(program, *body)
            result = subprocess.run([sys.executable, run_probe.__file__, "configure", self.dir, program,
                                     "rustc", "x86_64-unknown-linux-gnu", self.out_dir],
                                    stdout=subprocess.PIPE, check=True)
            self.assertEqual(result.stdout, expected, body)

    def test_a_run_stopped_half_way_is_undone_by_the_next(self):
        # What a killed helper leaves: the good output set aside, half a new one.
        os.replace(self.out_dir, self.out_dir + ".previous")
        os.makedirs(self.out_dir)
        with self.assertRaises(run_probe.ProbeFailed):
            self.probe("exit 1")
        self.assertEqual(self.manifest(), "complete\n")


class Lines(Folder):
    """The program's output read as Cargo reads a build script's."""

    def asked(self, output):
        return run_probe.requests(self.dir, "program", run_probe.directive_lines("program", output))

    def test_taken(self):
        cases = [
            (b"cargo:rustc-cfg=a\n", [("cfg", "a")]),
            (b"cargo:rustc-cfg=a\r\n  cargo:rustc-cfg=b \t\n", [("cfg", "a"), ("cfg", "b")]),
            (b'cargo:rustc-cfg=feature="x y"\n', [("cfg", 'feature="x y"')]),
            (b"cargo:warning=\ncargo:warning=a=b\n", [("warning", ""), ("warning", "a=b")]),
            (b"cargo:warning=a\x1cb\n", [("warning", "a\x1cb")]),
            (b"cargo:rerun-if-changed=nowhere\n", [("missing", os.path.join(self.dir, "nowhere"))]),
        ]
        for output, asked in cases:
            with self.subTest(output=output):
                self.assertEqual(self.asked(output), asked)

    def test_refused(self):
        cases = [
            b"cargo:rustc-cfg\n",
            b"cargo:rustc-cfg=\n",
            b"cargo:warning\n",
            b'cargo:rustc-cfg=1a\n',
            b'cargo:rustc-cfg=a="b\n',
            # One line for Cargo, which splits at line feeds only: one bad cfg.
            b"cargo:rustc-cfg=a\x1ccargo:rustc-cfg=b\n",
            b"cargo:rustc-cfg=a\rcargo:rustc-cfg=b\n",
            b"cargo:rustc-cfg=a\x0bcargo:rustc-cfg=b\n",
            b"cargo:rustc-cfg=a\x0ccargo:rustc-cfg=b\n",
            "cargo:rustc-cfg=a\x85cargo:rustc-cfg=b\n".encode(),
            "cargo:rustc-cfg=a\u2028cargo:rustc-cfg=b\n".encode(),
            "cargo:rustc-cfg=a\u2029cargo:rustc-cfg=b\n".encode(),
        ]
        for output in cases:
            with self.subTest(output=output):
                with self.assertRaises(run_probe.ProbeFailed):
                    self.asked(output)


class CheckedFirst(Folder):
    """Failures found before any program runs: one line, the previous OUT_DIR kept."""

    def run_helper(self, *arguments):
        result = subprocess.run([sys.executable, run_probe.__file__] + list(arguments),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def setUp(self):
        super().setUp()
        self.program = os.path.join(self.dir, "program")
        self.ran = os.path.join(self.dir, "ran")
        write_script(self.program, 'touch "%s"' % self.ran, 'echo cargo:rustc-cfg=x')
        self.rustc = os.path.join(self.dir, "rustc")
        write_script(self.rustc, 'echo "rustc 1.70.0"', 'echo "host: x86_64-fake-linux-gnu"')

    def assert_one_line_and_nothing_ran(self, result, text):
        status, _, error = result
        self.assertEqual(status, 1)
        self.assertEqual(len(error.splitlines()), 1, error)
        self.assertIn(text, error)
        self.assertFalse(os.path.exists(self.ran), "a program ran")

    def test_an_out_dir_that_cannot_be_made(self):
        blocked = os.path.join(self.dir, "blocked")
        open(blocked, "w").close()  # a file where OUT_DIR's folder would be
        self.assert_one_line_and_nothing_ran(
            self.run_helper("configure", self.dir, self.program, self.rustc, "t", os.path.join(blocked, "out", "p")),
            "cannot be made")
        self.assert_one_line_and_nothing_ran(
            self.run_helper("gn", self.rustc, "", os.path.join(blocked, "out"), "p", self.dir, self.program),
            "cannot be made")

    @unittest.skipIf(os.geteuid() == 0, "root writes into a folder without write permission")
    def test_an_out_dir_in_a_folder_without_write_permission(self):
        parent = os.path.join(self.dir, "read-only")
        os.makedirs(os.path.join(parent, "p"))
        open(os.path.join(parent, "p", "kept"), "w").close()
        os.chmod(parent, stat.S_IRUSR | stat.S_IXUSR)
        self.addCleanup(os.chmod, parent, stat.S_IRWXU)
        self.assert_one_line_and_nothing_ran(
            self.run_helper("configure", self.dir, self.program, self.rustc, "t", os.path.join(parent, "p")),
            "Permission denied")
        self.assertTrue(os.path.exists(os.path.join(parent, "p", "kept")))

    def test_a_line_feed_in_a_path_for_gn(self):
        build = os.path.join(self.dir, "build\nfolder")
        self.assert_one_line_and_nothing_ran(
            self.run_helper("gn", self.rustc, "", os.path.join(build, "gen"), "p", self.dir, self.program),
            "line feed")


class GnWatch(Folder):
    """What the gn mode tells GN to watch: ninja reads it back from build.ninja.d."""

    def gn_watch(self, build, root, line):
        program = os.path.join(self.dir, "program")
        write_script(program, "echo '%s'" % line)
        rustc = os.path.join(self.dir, "rustc")
        write_script(rustc, 'echo "rustc 1.70.0"', 'echo "host: x86_64-fake-linux-gnu"')
        os.makedirs(build, exist_ok=True)
        result = subprocess.run([sys.executable, run_probe.__file__, "gn", rustc, "", os.path.join(build, "gen"),
                                 "p", root, program], cwd=build, stdout=subprocess.PIPE, check=True)
        scope = {}
        for line in result.stdout.decode().splitlines():
            name, _, value = line.partition(" = ")
            if name in ("watch", "warnings"):
                scope[name] = [text.strip('"') for text in value.strip("[]").split(", ") if text]
        return scope

    def test_a_folder_with_everything_below_it(self):
        registry = os.path.join(self.dir, "pkg", "registry")
        os.makedirs(os.path.join(registry, "made_before"))
        os.makedirs(os.path.join(registry, "full"))
        open(os.path.join(registry, "full", "extension.xml"), "w").close()
        scope = self.gn_watch(os.path.join(self.dir, "build"), os.path.join(self.dir, "pkg"),
                              "cargo:rerun-if-changed=registry")
        for path in [registry, os.path.join(registry, "made_before"), os.path.join(registry, "full"),
                     os.path.join(registry, "full", "extension.xml")]:
            self.assertIn(path, scope["watch"])
        self.assertEqual(scope["warnings"], [])

    def test_a_quote_above_the_project_is_no_trouble(self):
        project = os.path.join(self.dir, "it's", "project")
        registry = os.path.join(project, "pkg", "registry")
        os.makedirs(registry)
        scope = self.gn_watch(os.path.join(project, "build"), os.path.join(project, "pkg"),
                              "cargo:rerun-if-changed=registry")
        self.assertIn(registry, scope["watch"])
        self.assertEqual(scope["warnings"], [])

    def test_a_missing_path_watches_its_folder(self):
        root = os.path.join(self.dir, "pkg")
        os.makedirs(root)
        scope = self.gn_watch(os.path.join(self.dir, "build"), root, "cargo:rerun-if-changed=build.rs")
        self.assertIn(root, scope["watch"])


@unittest.skipIf(shutil.which("ninja") is None, "ninja not on PATH (Debian: ninja-build)")
class DependencyFile(Folder):
    def test_ninja_reads_back_every_path_it_can(self):
        # A quote above the build folder and the registry: the paths are written
        # relative to the build folder, where it does not appear.
        top = os.path.join(self.dir, "it's")
        build = os.path.join(top, "build")
        os.makedirs(build)
        folder = os.path.join(top, "registry")
        readable = ["plain", "with space", "hash#", "dollar$", "café"]
        for name in readable + ["it's", "a|b"]:
            os.makedirs(os.path.join(folder, name))
            open(os.path.join(folder, name, "extension.xml"), "w").close()
        with open(os.path.join(build, "build.ninja"), "w", encoding="utf-8") as ninja:
            ninja.write("rule step\n  command = %s %s $out $depfile\n  depfile = $out.d\n"
                        "  deps = gcc\nbuild out: step\n" % (sys.executable, "write.py"))
        with open(os.path.join(build, "write.py"), "w", encoding="utf-8") as script:
            script.write("import sys\nsys.path.insert(0, %r)\nimport run_probe\n"
                         "paths = run_probe.watched_paths(%r)\n"
                         "open(sys.argv[2], 'w').write(sys.argv[1] + ': ' + ' '.join(paths) + '\\n')\n"
                         "open(sys.argv[1], 'w').close()\n" % (os.path.dirname(run_probe.__file__), folder))
        subprocess.run(["ninja", "-C", build], check=True, stdout=subprocess.DEVNULL)
        deps = subprocess.run(["ninja", "-C", build, "-t", "deps", "out"], check=True,
                              stdout=subprocess.PIPE).stdout.decode().splitlines()[1:]
        expected = [folder] + [os.path.join(folder, name) for name in readable] \
            + [os.path.join(folder, name, "extension.xml") for name in readable]
        self.assertEqual(sorted(os.path.normpath(os.path.join(build, line.strip())) for line in deps if line.strip()),
                         sorted(expected))
        # Nothing changed: ninja finds every path it was given and has no work.
        again = subprocess.run(["ninja", "-C", build, "-n", "-d", "explain"], check=True,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout.decode()
        self.assertIn("no work to do", again)


if __name__ == "__main__":
    unittest.main()

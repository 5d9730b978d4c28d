"""The platform table, cmake/platforms.txt, against what else names the
platforms: the build reads each row's toolchain file and tests as the
scripts do, the toolchain file builds with the row's compiler and runs the
programs with the row's runner, and no preset names a platform of its own
(the preset `platform` serves them all). Run with the source root as the
argument."""

import copy
import json
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else ".").resolve()
COLUMNS = ("platform", "toolchain", "compiler", "runtime", "tests", "runner", "title")


def read_table(text):
    rows = []
    for line in text.splitlines():
        if line.strip() and not line.startswith("#"):
            words = line.split(None, len(COLUMNS) - 1)
            rows.append(dict(zip(COLUMNS, words)))
    return rows


def toolchain_settings(text):
    """The set(NAME value...) lines of a toolchain file, as NAME -> value."""
    return dict(re.findall(r"^\s*set\((\w+) ([^)]*)\)", text, re.M))


def problems(rows, presets, toolchain_text):
    """What disagrees, one line each; TOOLCHAIN_TEXT maps a toolchain name to
    its file's text, None when the file is missing."""
    found = []
    by_kind = {kind: {p["name"]: p for p in presets.get(kind + "Presets", [])}
               for kind in ("configure", "build", "test", "workflow")}
    names = [row["platform"] for row in rows]
    if len(set(names)) != len(names):
        found.append("a platform is listed twice")
    for row in rows:
        name, tests, runner = row["platform"], row["tests"], row["runner"]
        if len(row) != len(COLUMNS):
            found.append(f"{name}: {len(row)} columns, not {len(COLUMNS)}")
            continue
        if tests not in ("none", "all", "blackbox", "all+build-scripts", "blackbox+build-scripts"):
            found.append(f"{name}: unknown tests value {tests}")
        if not re.fullmatch(r"native|wine64|wine32|(native\|)?qemu-\w+-static", runner):
            found.append(f"{name}: unknown runner {runner}")
        toolchain = row["toolchain"]
        if name in by_kind["configure"]:
            found.append(f"{name}: a preset of its own, beside the preset `platform`")
        if toolchain == "-":
            continue
        text = toolchain_text(toolchain)
        if text is not None:
            settings = toolchain_settings(text)
        elif re.fullmatch(r"[a-z0-9_]+-linux-gnu\w*", toolchain):
            # The shared Linux part, told the triple and the runner's QEMU.
            settings = {"PROBE_CROSS_TRIPLE": toolchain, "PROBE_CROSS_QEMU": runner}
        else:
            found.append(f"{name}: toolchain {toolchain} is no file cmake/{toolchain}.cmake and no Linux triple")
            continue
        triple = settings.get("PROBE_CROSS_TRIPLE") or settings.get("PROBE_MINGW_TRIPLE") or ""
        command = row["compiler"].partition(":")[2]
        if not triple or not command.startswith(triple + "-"):
            found.append(f"{name}: compiler {command}, but toolchain {toolchain} builds with {triple or 'nothing'}")
        if runner.startswith("wine"):
            loader = {"wine64": "wine64", "wine32": "wine"}.get(runner)
            if settings.get("PROBE_WINE_LOADER", "").split()[:1] != [loader]:
                found.append(f"{name}: runner {runner}, but toolchain {toolchain} loads with"
                             f" {settings.get('PROBE_WINE_LOADER')}")
        elif runner != "native":
            qemu = runner.rpartition("|")[2]
            if qemu not in settings.get("PROBE_CROSS_QEMU", ""):
                found.append(f"{name}: runner {runner}, but toolchain {toolchain} runs"
                             f" {settings.get('PROBE_CROSS_QEMU')}")
    if "platform" not in by_kind["configure"]:
        found.append("no configure preset `platform`")
    return found


def build_reading(name):
    """The toolchain file, tests, cross triple and QEMU program the build reads for platform NAME."""
    with tempfile.TemporaryDirectory() as work:
        script = pathlib.Path(work) / "read.cmake"
        script.write_text(f'include("{ROOT}/cmake/platform.cmake")\n'
                          'message("${CMAKE_TOOLCHAIN_FILE}|${PROBE_PLATFORM_TESTS}'
                          '|${PROBE_CROSS_TRIPLE}|${PROBE_CROSS_QEMU}")\n')
        run = subprocess.run(["cmake", f"-DPROBE_PLATFORM={name}", "-P", str(script)],
                             capture_output=True, text=True, check=False)
    return run.returncode, run.stderr.strip()


def real_toolchain(name):
    path = ROOT / "cmake" / f"{name}.cmake"
    return path.read_text() if path.exists() else None


class PlatformTableTest(unittest.TestCase):
    def setUp(self):
        self.rows = read_table((ROOT / "cmake" / "platforms.txt").read_text())
        self.presets = json.loads((ROOT / "CMakePresets.json").read_text())

    def test_the_tree_agrees_with_its_table(self):
        self.assertTrue(self.rows)
        self.assertEqual(problems(self.rows, self.presets, real_toolchain), [])

    def test_the_build_reads_each_row_as_the_scripts_do(self):
        for row in self.rows:
            with self.subTest(row["platform"]):
                toolchain, shared = row["toolchain"], ""
                if toolchain == "-":
                    toolchain = ""
                elif real_toolchain(toolchain) is not None:
                    toolchain = f"{ROOT}/cmake/{toolchain}.cmake"
                else:
                    shared = f"{toolchain}|{row['runner']}"
                    toolchain = f"{ROOT}/cmake/linux-cross.cmake"
                self.assertEqual(build_reading(row["platform"]),
                                 (0, f"{toolchain}|{row['tests']}|{shared or '|'}"))
        status, said = build_reading("mips-plan9")
        self.assertNotEqual(status, 0)
        self.assertIn("PROBE_PLATFORM=mips-plan9 is no platform of cmake/platforms.txt", said)

    def test_each_kind_of_disagreement_is_reported(self):
        def own_preset(rows, presets):
            presets["configurePresets"].append({"name": "s390x-linux"})

        def unknown_tests(rows, presets):
            next(r for r in rows if r["platform"] == "aarch64-linux")["tests"] = "some"

        def other_toolchain(rows, presets):
            next(r for r in rows if r["platform"] == "armv7-linux")["toolchain"] = "aarch64-linux-gnu"

        def other_emulator(rows, presets):
            next(r for r in rows if r["platform"] == "i686-linux")["runner"] = "native|qemu-mips-static"

        def no_toolchain(rows, presets):
            next(r for r in rows if r["platform"] == "x86_64-windows")["toolchain"] = "mingw-w64-mips"

        def other_loader(rows, presets):
            next(r for r in rows if r["platform"] == "i686-windows")["runner"] = "wine64"

        def no_platform_preset(rows, presets):
            presets["configurePresets"] = [p for p in presets["configurePresets"] if p["name"] != "platform"]

        def missing_title(rows, presets):
            del next(r for r in rows if r["platform"] == "s390x-linux")["title"]

        cases = {
            own_preset: "s390x-linux: a preset of its own",
            unknown_tests: "aarch64-linux: unknown tests value some",
            other_toolchain: "armv7-linux: compiler arm-linux-gnueabihf-g++, but toolchain aarch64-linux-gnu",
            other_emulator: "i686-linux: runner native|qemu-mips-static",
            no_toolchain: "x86_64-windows: toolchain mingw-w64-mips is no file",
            other_loader: "i686-windows: runner wine64",
            no_platform_preset: "no configure preset `platform`",
            missing_title: "s390x-linux: 6 columns",
        }
        for change, expected in cases.items():
            with self.subTest(change.__name__):
                rows, presets = copy.deepcopy(self.rows), copy.deepcopy(self.presets)
                change(rows, presets)
                found = problems(rows, presets, real_toolchain)
                self.assertTrue(any(line.startswith(expected) for line in found), found)


if __name__ == "__main__":
    unittest.main()

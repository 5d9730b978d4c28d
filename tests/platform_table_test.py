"""The platform table, cmake/platforms.txt, against what else names the
platforms: each row has its presets in CMakePresets.json, configured with
its toolchain file, tested as the row says, and the toolchain file builds
with the row's compiler and runs the programs with the row's runner; every
platform preset has a row. Run with the source root as the argument."""

import copy
import json
import pathlib
import re
import sys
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
        configure = by_kind["configure"].get(name)
        if configure is None:
            found.append(f"{name}: no configure preset")
            continue
        if configure.get("inherits") != "platform-base":
            found.append(f"{name}: its configure preset does not inherit platform-base")
        toolchain = row["toolchain"]
        want_file = None if toolchain == "-" else f"${{sourceDir}}/cmake/{toolchain}.cmake"
        if configure.get("toolchainFile") != want_file:
            found.append(f"{name}: toolchain file {configure.get('toolchainFile')}, the table says {want_file}")
        if name not in by_kind["build"]:
            found.append(f"{name}: no build preset")
        elif ("targets" in by_kind["build"][name]) != tests.startswith("blackbox"):
            found.append(f"{name}: its build preset builds {'all' if tests.startswith('blackbox') else 'some'}"
                         f" targets, but the table's tests are {tests}")
        test = by_kind["test"].get(name)
        if (test is None) != (tests == "none"):
            found.append(f"{name}: {'no' if test is None else 'a'} test preset, but the table's tests are {tests}")
        if test is not None:
            inherits = test.get("inherits", [])
            if "platform-tests" not in inherits:
                found.append(f"{name}: its test preset does not inherit platform-tests")
            if ("blackbox-only" in inherits) != tests.startswith("blackbox"):
                found.append(f"{name}: its test preset's filter disagrees with the table's tests, {tests}")
        steps = [step["type"] for step in by_kind["workflow"].get(name, {}).get("steps", [])]
        want_steps = ["configure", "build"] + ([] if tests == "none" else ["test"])
        if steps != want_steps:
            found.append(f"{name}: workflow steps {steps}, not {want_steps}")
        if toolchain == "-":
            continue
        text = toolchain_text(toolchain)
        if text is None:
            found.append(f"{name}: no toolchain file cmake/{toolchain}.cmake")
            continue
        settings = toolchain_settings(text)
        triple = settings.get("PROBE_CROSS_TRIPLE") or settings.get("PROBE_MINGW_TRIPLE") or ""
        command = row["compiler"].partition(":")[2]
        if not triple or not command.startswith(triple + "-"):
            found.append(f"{name}: compiler {command}, but cmake/{toolchain}.cmake builds with {triple or 'nothing'}")
        if runner.startswith("wine"):
            loader = {"wine64": "wine64", "wine32": "wine"}.get(runner)
            if settings.get("PROBE_WINE_LOADER", "").split()[:1] != [loader]:
                found.append(f"{name}: runner {runner}, but cmake/{toolchain}.cmake loads with"
                             f" {settings.get('PROBE_WINE_LOADER')}")
        elif runner != "native":
            qemu = runner.rpartition("|")[2]
            if qemu not in settings.get("PROBE_CROSS_QEMU", ""):
                found.append(f"{name}: runner {runner}, but cmake/{toolchain}.cmake runs"
                             f" {settings.get('PROBE_CROSS_QEMU')}")
    for preset in presets.get("configurePresets", []):
        if preset.get("inherits") == "platform-base" and preset["name"] not in names:
            found.append(f"{preset['name']}: a platform preset with no row in the table")
    return found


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

    def test_each_kind_of_disagreement_is_reported(self):
        def drop_test_preset(rows, presets):
            presets["testPresets"] = [p for p in presets["testPresets"] if p["name"] != "s390x-linux"]

        def blackbox_only(rows, presets):
            next(r for r in rows if r["platform"] == "aarch64-linux")["tests"] = "blackbox"

        def other_toolchain(rows, presets):
            next(r for r in rows if r["platform"] == "armv7-linux")["toolchain"] = "aarch64-linux-gnu"

        def other_emulator(rows, presets):
            next(r for r in rows if r["platform"] == "riscv64-linux")["runner"] = "qemu-mips-static"

        def other_loader(rows, presets):
            next(r for r in rows if r["platform"] == "i686-windows")["runner"] = "wine64"

        def unlisted_platform(rows, presets):
            rows[:] = [r for r in rows if r["platform"] != "i686-linux"]

        def missing_title(rows, presets):
            del next(r for r in rows if r["platform"] == "s390x-linux")["title"]

        cases = {
            drop_test_preset: "s390x-linux: no test preset",
            blackbox_only: "aarch64-linux: its build preset",
            other_toolchain: "armv7-linux: toolchain file",
            other_emulator: "riscv64-linux: runner qemu-mips-static",
            other_loader: "i686-windows: runner wine64",
            unlisted_platform: "i686-linux: a platform preset with no row",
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

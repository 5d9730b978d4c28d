// Each probe's lines, their order and the exit status, run as Cargo runs
// them: RUSTC naming a fake compiler, TARGET set or not.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/catalogue.h"
#include "tests/probe_fixture.h"

namespace probe_test {
namespace {

// Starts the built probe programs as child processes and compares their standard output, standard
// error and exit status with expected values, byte for byte. Rows of ProbeCase drive ProbesTest,
// while catalogue entries drive CatalogueTest and WithoutVersionTest. Each parameterised test
// builds an environment through env_with, appends what the program is to read, and hands it to
// run, which starts the program in the test's own folder. Fake compilers are written to that same
// folder, so one test's compiler is not seen by another.
struct ProbeCase {
  const char* name;
  const char* program;
  // An empty string is not the same as absent: it still installs a fake compiler, one that prints
  // nothing, as the empty_answer row does.
  std::optional<std::string> version_text;  ///< RUSTC is unset when absent.
  std::optional<std::string> target;        ///< TARGET is unset when absent.
  std::string out;
  // Rows that expect success stop after `out`; a row that expects failure gives both this status
  // and the exact error text.
  int status = 0;
  std::string err{};
};

// GoogleTest finds this by argument-dependent lookup, and PrintToStringParamName turns its text
// into the test's suffix. Names may therefore hold only letters, digits and underscores, and must
// differ within one instantiation.
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

// The instantiation prefixes keep the suites apart, so a name such as no_compiler can recur under
// Tarn, Mirel, MirelDerive and Ondra.
class ProbesTest : public ProbeTest, public testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbesTest, AnswersAsCargoExpects) {
  const ProbeCase& c = GetParam();
  // An empty path tells env_with to leave RUSTC out. Otherwise compiler writes the fake into the
  // test's folder first, so that RUSTC names a program that exists when the probe starts.
  std::vector<std::string> env =
      env_with(c.version_text ? compiler(*c.version_text) : std::filesystem::path());
  if (c.target) env.push_back("TARGET=" + *c.target);
  const RunResult result = run(c.program, RunOptions(env));
  // These are EXPECT checks, so a wrong output does not hide the status and error text that
  // explain it.
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.exit_status, c.status);
  EXPECT_EQ(result.err, c.err);
}

const std::optional<std::string> kUnset;
const char kX86[] = "x86_64-unknown-linux-gnu";

// TARGET values that are not Unicode text. Generalised UTF-8 writes the
// unpaired surrogate U+D800: on POSIX the bytes ED A0 80, which are not
// UTF-8; on Windows that UTF-16 unit alone.
const char kLoneSurrogate[] = "\xED\xA0\x80";

// Output is compared whole, so where both lines are expected this one must come before kStable.
const char kOmit[] = "cargo:rustc-cfg=tarn_omit_await_from_token_macro\n";
const char kStable[] = "cargo:rustc-cfg=tarn_disable_nightly_tests\n";

// The first line is expected below minor 36 and the second for any release that is not a nightly,
// so 1.35.0 gives both and 1.97.0-nightly gives neither. 4294967295 is the largest unsigned 32-bit
// value and must still be read as a minor. A version that cannot be read gives no lines and status
// 0.
INSTANTIATE_TEST_SUITE_P(
    Tarn, ProbesTest,
    testing::Values(
        ProbeCase{"old_stable", "tarn-probe", "rustc 1.35.0 (3c235d560 2019-05-20)\n", kUnset,
                  std::string(kOmit) + kStable},
        ProbeCase{"old_nightly", "tarn-probe", "rustc 1.35.0-nightly (aa99abeb2 2019-04-11)\n",
                  kUnset, kOmit},
        ProbeCase{"new_stable", "tarn-probe", "rustc 1.36.0 (a53f9df32 2019-07-03)\n", kUnset,
                  kStable},
        ProbeCase{"new_nightly", "tarn-probe", "rustc 1.97.0-nightly (0a1b2c3d4 2026-04-30)\n",
                  kUnset, ""},
        ProbeCase{"minor_zero", "tarn-probe", "rustc 1.0.0\n", kUnset,
                  std::string(kOmit) + kStable},
        ProbeCase{"largest_minor", "tarn-probe", "rustc 1.4294967295.0\n", kUnset, kStable},
        ProbeCase{"unreadable_version", "tarn-probe", "rustc 1.35-nightly\n", kUnset, ""},
        ProbeCase{"empty_answer", "tarn-probe", "", kUnset, ""},
        ProbeCase{"no_compiler", "tarn-probe", kUnset, kUnset, ""}),
    testing::PrintToStringParamName());

// The rows pin the order of the checks. Without a readable version 1.x the probe ends quietly
// before it looks at TARGET; with one, a missing TARGET is an error even for minor 16, which earns
// no flag. They stand in an array because a preprocessor conditional inside a macro's arguments is
// undefined behaviour.
const ProbeCase kMirelCases[] = {
    ProbeCase{"all_thirteen", "mirel-probe", "rustc 1.48.0 (7eac88abb 2020-11-16)\n", kX86, kMirelAllLines},
    ProbeCase{"emscripten", "mirel-probe", "rustc 1.48.0\n", "wasm32-unknown-emscripten",
              cfg_lines(mirel_flags_without({"integer128", "std_atomic64"}))},
    ProbeCase{"too_old_for_any_flag", "mirel-probe", "rustc 1.16.0\n", kX86, ""},
    ProbeCase{"too_old_still_needs_target", "mirel-probe", "rustc 1.16.0\n", kUnset, "", 101,
              "mirel-probe: error: reading TARGET: not set\n"},
    ProbeCase{"target_missing", "mirel-probe", "rustc 1.48.0\n", kUnset, "", 101,
              "mirel-probe: error: reading TARGET: not set\n"},
#ifndef _WIN32
    // Bytes that no Windows environment value can hold.
    ProbeCase{"target_not_utf8", "mirel-probe", "rustc 1.48.0\n", "x86_64-\xff-linux", "", 101,
              "mirel-probe: error: reading TARGET: not valid Unicode text\n"},
#endif
    ProbeCase{"target_lone_surrogate", "mirel-probe", "rustc 1.48.0\n",
              std::string("x86_64-") + kLoneSurrogate + "-linux", "", 101,
              "mirel-probe: error: reading TARGET: not valid Unicode text\n"},
    ProbeCase{"no_compiler_no_target", "mirel-probe", kUnset, kUnset, ""},
    ProbeCase{"unreadable_version_no_target", "mirel-probe", "rustc 2.0.0\n", kUnset, ""},
};

INSTANTIATE_TEST_SUITE_P(
    Mirel, ProbesTest, testing::ValuesIn(kMirelCases),
    testing::PrintToStringParamName());

// Minors 36 and 37 sit on either side of the threshold, and a nightly counts by its minor alone.
INSTANTIATE_TEST_SUITE_P(
    MirelDerive, ProbesTest,
    testing::Values(
        ProbeCase{"minor_36", "mirel-derive-probe", "rustc 1.36.0\n", kUnset, ""},
        ProbeCase{"minor_37", "mirel-derive-probe", "rustc 1.37.0\n", kUnset,
                  "cargo:rustc-cfg=underscore_consts\n"},
        ProbeCase{"nightly", "mirel-derive-probe", "rustc 1.90.0-nightly\n", kUnset,
                  "cargo:rustc-cfg=underscore_consts\n"},
        ProbeCase{"no_compiler", "mirel-derive-probe", kUnset, kUnset, ""}),
    testing::PrintToStringParamName());

// The rerun line comes first whatever the compiler answers; the second line joins it from minor
// 27. That row sets a TARGET that is not x86 and still expects the line, so the line must not
// depend on the target.
INSTANTIATE_TEST_SUITE_P(
    Ondra, ProbesTest,
    testing::Values(
        ProbeCase{"no_compiler", "ondra-probe", kUnset, kUnset, kRerun},
        ProbeCase{"unreadable_version", "ondra-probe", "junk\n", kUnset, kRerun},
        ProbeCase{"minor_26", "ondra-probe", "rustc 1.26.0\n", kUnset, kRerun},
        ProbeCase{"minor_27", "ondra-probe", "rustc 1.27.0\n", "thumbv6m-none-eabi",
                  std::string(kRerun) + "cargo:rustc-cfg=ondra_stdarchx86\n"}),
    testing::PrintToStringParamName());

// Here the rerun line comes last, and a TARGET that cannot be read expects empty output, so
// nothing may be written before TARGET has been checked. The with_compiler row shows that a
// compiler does not change the answer for thumbv6.
const ProbeCase kCavoCases[] = {
    ProbeCase{"x86_64", "cavo-probe", kUnset, kX86,
              std::string("cargo:rustc-cfg=atomic_cas\n") + kRerun},
    ProbeCase{"thumbv6", "cavo-probe", kUnset, "thumbv6m-none-eabi", kRerun},
    ProbeCase{"thumbv7", "cavo-probe", kUnset, "thumbv7em-none-eabihf",
              std::string("cargo:rustc-cfg=atomic_cas\n") + kRerun},
    ProbeCase{"with_compiler", "cavo-probe", "rustc 1.48.0\n", "thumbv6m-none-eabi", kRerun},
    ProbeCase{"target_missing", "cavo-probe", kUnset, kUnset, "", 101,
              "cavo-probe: error: reading TARGET: not set\n"},
#ifndef _WIN32
    ProbeCase{"target_not_utf8", "cavo-probe", kUnset, "thumbv6\xc0\x80", "", 101,
              "cavo-probe: error: reading TARGET: not valid Unicode text\n"},
#endif
    ProbeCase{"target_lone_surrogate", "cavo-probe", kUnset, std::string("thumbv6") + kLoneSurrogate,
              "", 101, "cavo-probe: error: reading TARGET: not valid Unicode text\n"},
};

INSTANTIATE_TEST_SUITE_P(
    Cavo, ProbesTest, testing::ValuesIn(kCavoCases),
    testing::PrintToStringParamName());

// Every program of the catalogue, given what it reads, writes its lines.
class CatalogueTest : public ProbeTest, public testing::WithParamInterface<CataloguedProgram> {};

TEST_P(CatalogueTest, WritesItsLines) {
  const CataloguedProgram& c = GetParam();
  // `reads` is a set of bits; without kReadsCompiler the program runs with no RUSTC from env_with.
  std::vector<std::string> env = env_with(
      (c.reads & kReadsCompiler) != 0 ? compiler(c.version_text()) : std::filesystem::path());
  const std::vector<std::string> inputs = catalogue_inputs(c, dir_.path());
  env.insert(env.end(), inputs.begin(), inputs.end());
  const RunResult result = run(c.program, RunOptions(env));
  EXPECT_EQ(result.out, c.lines);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CatalogueTest, testing::ValuesIn(catalogue()),
    [](const testing::TestParamInfo<CataloguedProgram>& param_info) {
      return param_info.param.test_name();
    });

// A program that does not read RUSTC leaves the compiler it names alone.
class WithoutVersionTest : public CatalogueTest {};

// RUSTC names a working compiler here although the program has no use for it. The expected lines
// alone would not reveal a needless start, so the test also looks for the record kept beside the
// compiler.
TEST_P(WithoutVersionTest, NeverStartsTheCompiler) {
  const std::filesystem::path rustc = compiler("rustc 1.48.0\n");
  std::vector<std::string> env = env_with(rustc);
  const std::vector<std::string> inputs = catalogue_inputs(GetParam(), dir_.path());
  env.insert(env.end(), inputs.begin(), inputs.end());
  const RunResult result = run(GetParam().program, RunOptions(env));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, GetParam().lines);
  EXPECT_FALSE(read_record(rustc).has_value()) << "the compiler was started";
}

INSTANTIATE_TEST_SUITE_P(
    Programs, WithoutVersionTest, testing::ValuesIn(catalogued_reading(0, kReadsCompiler)),
    [](const testing::TestParamInfo<CataloguedProgram>& param_info) {
      return param_info.param.test_name();
    });

// No parameter is needed, so this uses the fixture directly and bypasses env_with, leaving out
// even the base environment.
TEST_F(ProbeTest, LumenCoreWritesOnlyItsRerunLineEvenWithAnEmptyEnvironment) {
  const RunResult result = run("lumen-core-probe", RunOptions());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, kRerun);
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace probe_test

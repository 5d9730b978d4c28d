#include "programs/mirel/decide.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/mirel_flags.h"

namespace mirel {
namespace {

struct MirelCase {
  std::uint32_t minor;
  std::string target;
  std::vector<std::string> flags;  ///< Expected flag names, in order.
};

// Found by GoogleTest through the namespace of MirelCase. The quotes keep an empty triple or one
// with a leading space visible in a failure message.
void PrintTo(const MirelCase& c, std::ostream* os) {
  *os << "minor " << c.minor << " target \"" << c.target << '"';
}

class MirelDecisionTest : public testing::TestWithParam<MirelCase> {};

TEST_P(MirelDecisionTest, WritesTheRowsThatApply) {
  std::vector<std::string> expected;
  for (const std::string& flag : GetParam().flags) expected.push_back("cargo:rustc-cfg=" + flag);
  std::vector<std::string> got;
  for (const probe::TextView line : directives(GetParam().minor, GetParam().target)) {
    got.emplace_back(line.data(), line.size());
  }
  EXPECT_EQ(got, expected);
}

const char kX86[] = "x86_64-unknown-linux-gnu";
const char kEmscripten[] = "wasm32-unknown-emscripten";

using probe_test::kMirelFlags;
using probe_test::mirel_flags_without;

// Holds ops_bound and not collections_bound: the two exclude each other, and minor 26 is where the
// first replaces the second.
const std::vector<std::string>& kAll = kMirelFlags;
// Flags for minor 28 to 33 on an ordinary triple.
const std::vector<std::string> kUpTo28 =
    mirel_flags_without({"core_try_from", "num_nonzero_signed", "std_atomic64", "std_atomic"});
// Still holds integer128, which a target without the atomic prefixes keeps.
const std::vector<std::string> kNoAtomics = mirel_flags_without({"std_atomic64", "std_atomic"});
// Keeps std_atomic: emscripten loses the 64-bit atomic flag but not the general one.
const std::vector<std::string> kEmscriptenFlags = mirel_flags_without({"integer128", "std_atomic64"});

// The triple stays fixed while minor steps across each boundary, with cases on both sides: 16
// gives nothing and 17 gives collections_bound, 33 still gives the list of 28 and 34 gives
// everything. The largest 32-bit value shows that no upper limit applies and that nothing wraps.
INSTANTIATE_TEST_SUITE_P(
    VersionBoundaries, MirelDecisionTest,
    testing::Values(
        MirelCase{0, kX86, {}},
        MirelCase{16, kX86, {}},
        MirelCase{17, kX86, {"collections_bound"}},
        MirelCase{18, kX86, {"collections_bound"}},
        MirelCase{19, kX86, {"collections_bound", "core_reverse"}},
        MirelCase{20, kX86, {"collections_bound", "core_reverse", "de_boxed_c_str", "de_boxed_path"}},
        MirelCase{21, kX86, {"collections_bound", "core_reverse", "de_boxed_c_str", "de_boxed_path",
                             "de_rc_dst"}},
        MirelCase{24, kX86, {"collections_bound", "core_reverse", "de_boxed_c_str", "de_boxed_path",
                             "de_rc_dst"}},
        MirelCase{25, kX86, {"collections_bound", "core_reverse", "de_boxed_c_str", "de_boxed_path",
                             "de_rc_dst", "core_duration"}},
        MirelCase{26, kX86, {"ops_bound", "core_reverse", "de_boxed_c_str", "de_boxed_path",
                             "de_rc_dst", "core_duration", "integer128"}},
        MirelCase{27, kX86, {"ops_bound", "core_reverse", "de_boxed_c_str", "de_boxed_path",
                             "de_rc_dst", "core_duration", "integer128", "range_inclusive"}},
        MirelCase{28, kX86, kUpTo28},
        MirelCase{33, kX86, kUpTo28},
        MirelCase{34, kX86, kAll},
        MirelCase{4294967295u, kX86, kAll}));

// The first four cases cross the two emscripten triples with the version steps: at 33 integer128
// is absent although an ordinary triple has had it since 26. The remaining triples show that the
// match covers the whole text and respects case, so a suffix, a leading space or capitals defeat
// it.
INSTANTIATE_TEST_SUITE_P(
    Emscripten, MirelDecisionTest,
    testing::Values(
        MirelCase{34, kEmscripten, kEmscriptenFlags},
        MirelCase{48, "asmjs-unknown-emscripten", kEmscriptenFlags},
        MirelCase{25, kEmscripten, {"collections_bound", "core_reverse", "de_boxed_c_str",
                                    "de_boxed_path", "de_rc_dst", "core_duration"}},
        MirelCase{33, kEmscripten, {"ops_bound", "core_reverse", "de_boxed_c_str", "de_boxed_path",
                                    "de_rc_dst", "core_duration", "range_inclusive", "num_nonzero"}},
        // Look-alikes are not emscripten: they get integer128, and the
        // atomic lines only through one of the prefixes.
        MirelCase{34, "aarch64-unknown-emscripten", kAll},
        MirelCase{34, "wasm64-unknown-emscripten", kNoAtomics},
        MirelCase{34, "wasm32-custom-emscripten", kNoAtomics},
        MirelCase{34, "WASM32-unknown-emscripten", kNoAtomics},
        MirelCase{34, "wasm32-unknown-emscripten-x", kNoAtomics},
        MirelCase{34, " wasm32-unknown-emscripten", kNoAtomics}));

// A prefix is enough, with nothing needed after it, as the bare "x86_64" shows. Near misses mark
// where each prefix ends: mips64el counts but mips64 does not, and powerpc64 counts but powerpc
// does not. The last case has a matching prefix at minor 33 and still gets no atomic flag, so both
// conditions must hold.
INSTANTIATE_TEST_SUITE_P(
    AtomicPrefixes, MirelDecisionTest,
    testing::Values(
        MirelCase{34, "i686-pc-windows-msvc", kAll},
        MirelCase{34, "aarch64-apple-darwin", kAll},
        MirelCase{34, "aarch64_be-unknown-linux-gnu", kAll},
        MirelCase{34, "powerpc64-unknown-linux-gnu", kAll},
        MirelCase{34, "powerpc64le-unknown-linux-gnu", kAll},
        MirelCase{34, "sparc64-unknown-linux-gnu", kAll},
        MirelCase{34, "mips64el-unknown-linux-gnuabi64", kAll},
        MirelCase{34, "x86_64", kAll},
        MirelCase{34, "mips64-unknown-linux-gnuabi64", kNoAtomics},
        MirelCase{34, "i586-unknown-linux-gnu", kNoAtomics},
        MirelCase{34, "powerpc-unknown-linux-gnu", kNoAtomics},
        MirelCase{34, "thumbv7em-none-eabihf", kNoAtomics},
        MirelCase{34, "X86_64-unknown-linux-gnu", kNoAtomics},
        MirelCase{34, "", kNoAtomics},
        MirelCase{33, "x86_64-unknown-linux-gnu", kUpTo28}));

}  // namespace
}  // namespace mirel

// run_program's last resorts, on a program whose routine fails on purpose
// (tests/throwing_routines.cc): an exception of any kind that escapes the
// routine, one thrown while another unwinds the stack, a failure while the
// failure is being reported, and no memory left even for the diagnostic.
// Each ends with status 101 and at most one diagnostic line, the line the
// routine wrote before kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/program_runner.h"

namespace probe_test {
namespace {

#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

/// The status with which the program says it cannot limit its address space.
constexpr int kNoLimit = 77;

struct FaultCase {
  const char* fault;  ///< PROBE_TEST_FAULT: what the routine does after its line.
  /// Standard error as it may read; more than one where C++ run-times differ.
  std::vector<std::string> diagnostics;
  bool uses_up_memory = false;
  /// Ends with an exception that nothing points to any more, which memcheck
  /// reports as a leak although the program ends right there.
  bool drops_an_exception = false;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fault; }

class RoutineFailureTest : public testing::TestWithParam<FaultCase> {};

TEST_P(RoutineFailureTest, EndsAsAFailedBuildAfterTheLinesBefore) {
  if (GetParam().drops_an_exception && std::getenv("PROBE_TEST_VALGRIND") != nullptr) {
    GTEST_SKIP() << "memcheck counts the exception std::terminate leaves behind as lost";
  }
  if (GetParam().uses_up_memory) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no address-space limit a program can set on itself";
#endif
    if (kSanitized) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
    if (std::getenv("PROBE_TEST_VALGRIND") != nullptr) {
      GTEST_SKIP() << "memcheck cannot run a program under a small address-space limit";
    }
    if (programs_run_under_emulator()) {
      GTEST_SKIP() << "the emulator would ignore the program's address-space limit";
    }
  }
  RunOptions options(base_environment());
  options.env.push_back(std::string("PROBE_TEST_FAULT=") + GetParam().fault);
  const RunResult result =
      run_process(fault_injection_dir() / program_file_name("throwing-routines"), options);
  if (GetParam().uses_up_memory && result.exit_status == kNoLimit) {
    GTEST_SKIP() << "this system lets no program limit its own address space";
  }

  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 101);
  EXPECT_EQ(result.out, "cargo:rustc-cfg=before_the_fault\n");
  const std::vector<std::string>& diagnostics = GetParam().diagnostics;
  EXPECT_NE(std::find(diagnostics.begin(), diagnostics.end(), result.err), diagnostics.end())
      << "standard error: " << result.err;
}

const FaultCase kFaultCases[] = {
    {"runtime_error", {"throwing-routines: error: running: the routine's own failure\n"}},
    {"int", {"throwing-routines: error: running: an unknown exception\n"}},
    // std::terminate, with either exception as the one being handled: GNU's
    // run-time names the one being unwound, LLVM's the destructor's.
    {"destructor_during_unwinding",
     {"throwing-routines: error: running: being unwound\n",
      "throwing-routines: error: running: thrown by a destructor\n"},
     false,
     true},
    // Its what() ends in std::terminate while the diagnostic is being put
    // together: the handler, entered again, ends the program at once.
    {"exception_without_text", {""}},
    // Not even the name the program was started as can be had (its
    // deliverable name stands in), nor the whole line in one piece: written
    // in parts, it arrives the same.
    {"out_of_memory", {"faulty: error: allocating memory: out of memory\n"}, true},
};

INSTANTIATE_TEST_SUITE_P(Faults, RoutineFailureTest, testing::ValuesIn(kFaultCases),
                         [](const testing::TestParamInfo<FaultCase>& param_info) {
                           return std::string(param_info.param.fault);
                         });

}  // namespace
}  // namespace probe_test

// A program whose routine writes one directive line and then fails in the way
// PROBE_TEST_FAULT names, each one that run_program must still end as a
// failed build: the black-box tests of its last resorts
// (tests/routine_failure_test.cc). Its deliverable name is "faulty"; started
// as "throwing-routines", a name longer than a short string holds without
// memory, its diagnostics name it so while memory can be had.

#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#ifdef __linux__
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "probe/directive.h"
#include "probe/program.h"

namespace {

/// The exit statuses with which the program says that a fault could not be
/// set up here: no address-space limit, or one that did not hold (an
/// emulator may ignore it).
constexpr int kNoLimit = 77;
constexpr int kLimitIgnored = 78;

/// Throws from its destructor, which ends in std::terminate when it happens
/// while another exception unwinds the stack.
struct ThrowsWhenDestroyed {
  ThrowsWhenDestroyed() = default;
  ThrowsWhenDestroyed(const ThrowsWhenDestroyed&) = delete;
  ThrowsWhenDestroyed& operator=(const ThrowsWhenDestroyed&) = delete;
  // The fault under test, which both linters would report.
  ~ThrowsWhenDestroyed() noexcept(false) {  // NOLINT(bugprone-exception-escape)
    // cppcheck-suppress exceptThrowInDestructor
    throw std::runtime_error("thrown by a destructor");
  }
};

/// An exception whose text cannot be had: asking for it ends the program
/// through std::terminate, while the failure is being reported.
class WithoutText : public std::exception {
 public:
  [[noreturn]] const char* what() const noexcept override { std::terminate(); }
};

#ifdef __linux__
/// The address space mapped so far, in bytes, or 0 when it cannot be read.
rlim_t mapped_now() {
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd == -1) return 0;
  char text[64] = {};
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  return static_cast<rlim_t>(std::strtoull(text, nullptr, 10)) *
         static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

/// The blocks use_up_memory took, each holding the address of the one
/// taken before: kept, so that the memory stays taken.
void* g_taken = nullptr;

/// Limits the address space to a little more than is mapped now and takes
/// blocks of every size from 1 MiB down until none is left, so that no
/// allocation of any size succeeds afterwards.
void use_up_memory() {
  const rlim_t mapped = mapped_now();
  const rlimit limit{mapped + (rlim_t{4} << 20), mapped + (rlim_t{4} << 20)};
  if (mapped == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(kNoLimit);
  size_t taken = 0;
  for (size_t size = size_t{1} << 20; size >= sizeof(void*); size /= 2) {
    while (void* block = std::malloc(size)) {
      *static_cast<void**>(block) = g_taken;
      g_taken = block;
      taken += size;
      if (taken > (size_t{1} << 30)) std::_Exit(kLimitIgnored);
    }
  }
}
#else
void use_up_memory() { std::_Exit(kNoLimit); }
#endif

int routine() {
  probe::emit_directive("cargo:rustc-cfg=before_the_fault");
  const char* set = std::getenv("PROBE_TEST_FAULT");
  const std::string_view fault = set == nullptr ? "" : set;
  if (fault == "runtime_error") throw std::runtime_error("the routine's own failure");
  if (fault == "int") throw 42;
  if (fault == "destructor_during_unwinding") {
    const ThrowsWhenDestroyed throws;
    throw std::runtime_error("being unwound");
  }
  if (fault == "exception_without_text") throw WithoutText();
  if (fault == "out_of_memory") {
    use_up_memory();
    // Fails like any allocation of the routine's own once memory is gone.
    const std::string more(64, 'x');
    return static_cast<int>(more.size());
  }
  return 0;
}

}  // namespace

int main(int /*argc*/, char** argv) { return probe::run_program("faulty", argv, routine); }

// A pipe for a child's output: both ends closed on exec, one way only. Built
// twice, with pipe2 where the system has it and with the fallback for those
// that lack it.

#include "probe/pipe_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace probe {
namespace {

TEST(MakePipeTest, BothEndsAreClosedOnExecAndCarryBytesOneWay) {
  Fd read_end, write_end;
  ASSERT_EQ(make_pipe(&read_end, &write_end), 0);
  for (const Fd* end : {&read_end, &write_end}) {
    const int descriptor_flags = fcntl(end->get(), F_GETFD);
    ASSERT_NE(descriptor_flags, -1);
    EXPECT_NE(descriptor_flags & FD_CLOEXEC, 0) << "descriptor " << end->get();
    struct stat info;
    ASSERT_EQ(fstat(end->get(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
  }
  EXPECT_EQ(fcntl(read_end.get(), F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(fcntl(write_end.get(), F_GETFL) & O_ACCMODE, O_WRONLY);
  ASSERT_EQ(write(write_end.get(), "x", 1), 1);
  char byte = 0;
  ASSERT_EQ(read(read_end.get(), &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
}

TEST(MakePipeTest, FailureLeavesBothEndsEmpty) {
  // Without a free descriptor the call fails with the system's error number.
  Fd read_end, write_end;
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit none = saved;
  none.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  const int error = make_pipe(&read_end, &write_end);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(error, EMFILE);
  EXPECT_FALSE(read_end.valid());
  EXPECT_FALSE(write_end.valid());
}

}  // namespace
}  // namespace probe

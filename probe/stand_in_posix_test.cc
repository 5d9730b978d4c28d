// The stand-in for a standard descriptor the process was started without:
// it takes no bytes and keeps no reader waiting. Built twice, with O_PATH
// where the system has it and with the fallbacks for those that lack it.

#include "probe/stand_in_posix.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "probe/fd_posix.h"

namespace probe {
namespace {

TEST(StandInTest, RefusesEveryWrite) {
  const Fd stand_in(open_stand_in());
  ASSERT_TRUE(stand_in.valid());
  errno = 0;
  EXPECT_EQ(write(stand_in.get(), "x", 1), -1);
  EXPECT_EQ(errno, EBADF);
}

// Standing in for standard input, it must answer a reader at once: the end
// of the input or an error, never a wait (a pipe whose write end is open).
TEST(StandInTest, AnswersAReaderAtOnce) {
  const Fd stand_in(open_stand_in());
  ASSERT_TRUE(stand_in.valid());
  pollfd polled{stand_in.get(), POLLIN, 0};
  ASSERT_EQ(poll(&polled, 1, 0), 1) << "a reader would wait";
  char byte;
  EXPECT_LE(read(stand_in.get(), &byte, 1), 0);
}

}  // namespace
}  // namespace probe

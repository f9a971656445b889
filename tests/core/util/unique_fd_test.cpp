// The owned file descriptor, and the paths of the file reading code that open one and fail
// afterwards: each leaves no descriptor open.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "descriptors.h"
#include "file/find.h"
#include "file/read.h"
#include "files.h"
#include "load/macro.h"
#include "util/unique_fd.h"

namespace quillet {
namespace {

using testing::open_descriptors;
using testing::TempDir;

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

/// Both ends of a new pipe.
std::pair<int, int> make_pipe() {
  int fds[2] = {-1, -1};
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  return {fds[0], fds[1]};
}

TEST(UniqueFd, ClosesOnlyWhatItStillOwns) {
  const auto [a, b] = make_pipe();
  // The state after a move is what is tested here.
  // NOLINTBEGIN(bugprone-use-after-move)
  {
    UniqueFd first(a);
    UniqueFd second(std::move(first));
    EXPECT_EQ(first.get(), -1);
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), a);
    { const UniqueFd gone = std::move(first); } // the moved-from one closes nothing
    EXPECT_TRUE(is_open(a));

    UniqueFd third(b);
    third = std::move(second); // closes b, takes a
    EXPECT_FALSE(is_open(b));
    EXPECT_TRUE(is_open(a));
    EXPECT_EQ(third.get(), a);
    third = std::move(third); // self-move keeps it
    EXPECT_TRUE(is_open(a));
    EXPECT_EQ(third.get(), a);
  }
  // NOLINTEND(bugprone-use-after-move)
  EXPECT_FALSE(is_open(a));
}

TEST(UniqueFd, ResetClosesTheOldOneReleaseNone) {
  const auto [a, b] = make_pipe();
  UniqueFd fd(a);
  fd.reset(b);
  EXPECT_FALSE(is_open(a));
  EXPECT_EQ(fd.get(), b);
  fd.reset(b); // the same descriptor again is kept open
  EXPECT_TRUE(is_open(b));

  const int released = fd.release();
  EXPECT_EQ(released, b);
  EXPECT_FALSE(fd);
  fd.reset();
  EXPECT_TRUE(is_open(b));
  ::close(released);
}

TEST(UniqueFd, CloseReportsAndOwnsNoneAfterwards) {
  const auto [a, b] = make_pipe();
  UniqueFd fd(a);
  EXPECT_EQ(fd.close(), 0);
  EXPECT_FALSE(is_open(a));
  EXPECT_FALSE(fd);
  EXPECT_EQ(fd.close(), 0); // nothing owned: nothing closed
  ::close(b);
}

// Each failure after the file was opened: the descriptor is closed on the way out.
TEST(UniqueFd, ReadingFailuresLeaveNoDescriptorOpen) {
  TempDir dir;
  dir.write("big.spec", std::string(4096, 'x'));
  dir.write("bad.macros", "%name \xff\n");
  std::filesystem::create_directory(dir.path() / "folder");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);

  const std::size_t before = open_descriptors();
  std::error_code ec;
  EXPECT_FALSE(file::read_all(dir.path() / "big.spec", 100, ec));
  EXPECT_EQ(ec, std::errc::file_too_large);
  EXPECT_FALSE(file::read_all(dir.path() / "folder", 100, ec));
  EXPECT_EQ(ec, std::errc::invalid_argument);
  EXPECT_FALSE(file::open_for_reading(dir.path() / "fifo", ec));
  EXPECT_EQ(ec, std::errc::invalid_argument);
  Macroses table;
  EXPECT_EQ(loader::read(dir.path() / "bad.macros", table), std::errc::illegal_byte_sequence);
  EXPECT_TRUE(file::read_all(dir.path() / "big.spec", 4096, ec));
  EXPECT_EQ(open_descriptors(), before);
}

} // namespace
} // namespace quillet

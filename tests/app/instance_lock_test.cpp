/*
 * Checks how InstanceLock numbers running copies of a program, separately for each program name
 * within a lock directory. Acquire takes the lowest free number from 1 to 10, and each number
 * above 1 shifts the cascade offset by 25. Copies beyond ten all get number 10. A lock whose
 * holder was killed stops counting even though its file is left behind. The runtime directory must
 * be created with owner-only permissions.
 */
#include "app/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace vantrel {
namespace {

// The directory is named by process id so that separate test runs do not share locks.
class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory =
        std::filesystem::temp_directory_path() / ("vantrel-lock-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
  }
  void TearDown() override { std::filesystem::remove_all(directory); }
  std::filesystem::path directory;
};

TEST_F(InstanceLockTest, CopiesAreNumberedInOrderAndCascade) {
  std::vector<InstanceLock> copies;
  for (int32_t expected = 1; expected <= 10; ++expected) {
    copies.push_back(InstanceLock::Acquire(directory, "vantrel"));
    EXPECT_EQ(copies.back().InstanceNumber(), expected);
    EXPECT_EQ(copies.back().CascadeOffset(), 25 * (expected - 1));
  }
  InstanceLock eleventh = InstanceLock::Acquire(directory, "vantrel");
  EXPECT_EQ(eleventh.InstanceNumber(), 10);
  EXPECT_EQ(eleventh.CascadeOffset(), 250);

  // Destroying the lock frees its number at once. A different program name has its own numbering,
  // starting at 1.
  copies.erase(copies.begin());  // the first copy ends: its number is free again
  EXPECT_EQ(InstanceLock::Acquire(directory, "vantrel").InstanceNumber(), 1);
  EXPECT_EQ(InstanceLock::Acquire(directory, "other").InstanceNumber(), 1);
}

// The child takes the first lock and reports its number over the pipe. It then waits in pause
// until SIGKILL ends it without any chance to clean up.
TEST_F(InstanceLockTest, LockOfACrashedCopyDoesNotBlockANewFirstCopy) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstanceLock held = InstanceLock::Acquire(directory, "vantrel");
    char number = static_cast<char>('0' + held.InstanceNumber());
    (void)!write(ready[1], &number, 1);
    pause();
    _exit(0);
  }
  char number = 0;
  ASSERT_EQ(read(ready[0], &number, 1), 1);
  EXPECT_EQ(number, '1');
  EXPECT_EQ(InstanceLock::Acquire(directory, "vantrel").InstanceNumber(), 2);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // Number 1 is held through the file with index 0.
  EXPECT_TRUE(std::filesystem::exists(directory / "vantrel.0.lock"));  // the file stays behind
  EXPECT_EQ(InstanceLock::Acquire(directory, "vantrel").InstanceNumber(), 1);
  close(ready[0]);
  close(ready[1]);
}

TEST(PrivateRuntimeDirectoryTest, IsCreatedPrivate) {
  std::string error;
  auto directory = PrivateRuntimeDirectory(error);
  ASSERT_TRUE(directory.has_value()) << error;
  // Masked to the permission bits, the mode must be exactly owner read, write and execute.
  EXPECT_EQ(std::filesystem::status(*directory).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace vantrel

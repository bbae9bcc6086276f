/*
 * Checks that create_marker leaves an empty file with mode 0600, and that it fails with status 1
 * when something else stands at the path or the file cannot be made. Each test works on a path
 * inside its own temporary directory and then looks at the file system itself for modes and
 * contents.
 */
#include "server/marker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace {

class MarkerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
  std::string path(const char* name) const { return dir_.file(name); }
  static mode_t mode_of(const std::string& p) {
    // lstat reports on a symbolic link itself, not on its target. The mask drops the file type and
    // keeps the permission, setuid, setgid and sticky bits.
    struct stat st {};
    lstat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
  static std::string contents(const std::string& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  TempDir dir_;
};

TEST_F(MarkerTest, CreatedPrivateWhateverTheUmask) {
  // With a umask of 0 nothing is masked off, so 0600 has to come from create_marker. The umask
  // belongs to the whole process, so it is put back before the checks.
  const mode_t old = umask(0);
  const std::string m = path("bm.user");
  EXPECT_EQ(create_marker(m.c_str()), 0);
  umask(old);
  EXPECT_EQ(mode_of(m), 0600u);
  EXPECT_EQ(std::filesystem::file_size(m), 0u);
}

TEST_F(MarkerTest, ExistingFileIsMadePrivate) {
  const std::string m = path("bm.user");
  std::ofstream(m) << "x";
  chmod(m.c_str(), 0644);
  EXPECT_EQ(create_marker(m.c_str()), 0);
  EXPECT_EQ(mode_of(m), 0600u);
}

TEST_F(MarkerTest, PlantedLinkIsNotFollowed) {
  const std::string target = path("someone_elses");
  std::ofstream(target) << "keep";
  // Mode 0644 and the text make a followed link visible: a chmod would change the one, a
  // truncation the other.
  chmod(target.c_str(), 0644);
  const std::string m = path("bm.user");
  ASSERT_EQ(symlink(target.c_str(), m.c_str()), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(create_marker(m.c_str()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("[fchmod]: ") + strerror(ELOOP) + "\n");
  EXPECT_EQ(mode_of(target), 0644u);
  EXPECT_EQ(contents(target), "keep");
}

// Anyone can make a FIFO under our name in /tmp; opening it for writing must
// fail rather than wait for a reader that never comes.
TEST_F(MarkerTest, PlantedFifoFailsAtOnce) {
  const std::string m = path("bm.user");
  ASSERT_EQ(mkfifo(m.c_str(), 0600), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // If the open blocks, the alarm's signal kills the child, and WIFEXITED is then false in the
  // parent. _exit ends the child without running the exit handlers it shares with the test
  // program.
  if (child == 0) {
    alarm(5);
    _exit(create_marker(m.c_str()));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "create_marker blocked on the FIFO";
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(MarkerTest, UncreatableMarkerIsReportedAsFchmod) {
  const std::string m = path("missing_dir/bm.user");
  testing::internal::CaptureStderr();
  EXPECT_EQ(create_marker(m.c_str()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("[fchmod]: ") + strerror(ENOENT) + "\n");
}

}  // namespace

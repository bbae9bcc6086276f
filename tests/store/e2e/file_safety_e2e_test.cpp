// The files around the saves, on the real server, where the kernel is the
// point: another local user's links and FIFOs, a configuration directory
// that is not the user's alone, a bookmarks file that is no regular file,
// and a backup put back by hand.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "server_process.h"
#include "tests/support/not_regular_files.h"

namespace {
namespace fs = std::filesystem;
using e2e::ServerOptions;
using e2e::ServerProcess;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
constexpr std::string_view kAdded = "<vyr cmd='send_status_message' msg='Added bookmark!'>";
constexpr std::string_view kNotSaved = "<vyr cmd='send_status_message' msg='Could not save bookmark!'>";
const std::string kFile = ":s0: Mine\ns0 http://mine/ " + std::string(300, 'm') + "\n";
const std::string kBashrc = "# the owner's shell start-up\n";

std::string add(const std::string& url) {
  return e2e::exchange("<vyr cmd='add_bookmark' url='" + url + "' title='T'>");
}

// Runs `f` in a child process that has become `nobody`: another local user.
bool as_nobody(const std::function<bool()>& f) {
  const pid_t pid = fork();
  if (pid == 0) _exit(setgid(kNoGroup) == 0 && setuid(kNobody) == 0 && f() ? 0 : 1);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FileSafetyE2e, ConfigurationDirectoryOthersCanWriteIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;  // (uid_t)-1: the server's own user
    gid_t group;  // (gid_t)-1: left as it is
    bool planted;  // nobody links bm.txt.tmp to the owner's ~/.bashrc
  };
  const Case cases[] = {
      {"0777, with a planted link", 0777, uid_t(-1), gid_t(-1), true},
      {"0770 with another group", 0770, uid_t(-1), kNoGroup, false},
      {"made first by another user", 0755, kNobody, kNoGroup, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerOptions options;
    options.files = {{".morvu/bm.txt", kFile}, {".bashrc", kBashrc}};
    ServerProcess server(options);
    const std::string morvu = server.home_path(".morvu");
    ASSERT_EQ(chmod(server.home().c_str(), 0711), 0);
    ASSERT_EQ(chown(morvu.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(morvu.c_str(), c.mode), 0);
    if (c.planted) {
      const std::string bashrc = server.home_path(".bashrc"), temp = morvu + "/bm.txt.tmp";
      ASSERT_TRUE(as_nobody([&] { return symlink(bashrc.c_str(), temp.c_str()) == 0; }));
    }
    ASSERT_TRUE(server.start()) << server.stderr_text();

    EXPECT_EQ(add("http://x/$(touch /tmp/owned)"), kNotSaved);
    const std::string page = e2e::exchange("<vyr cmd='open_url' url='http://x/'>");
    EXPECT_NE(page.find("start_send_page"), std::string::npos);

    EXPECT_EQ(server.read_home_file(".bashrc"), kBashrc);
    EXPECT_EQ(server.read_home_file(".morvu/bm.txt"), kFile);
    EXPECT_FALSE(fs::exists(morvu + "/bm.txt.bak"));
    EXPECT_NE(server.stderr_text().find("[.morvu]: Permission denied\n"), std::string::npos)
        << server.stderr_text();
    EXPECT_TRUE(server.running());
    EXPECT_EQ(server.stop(), 15);
  }
}

// A FIFO in place of a file would freeze the server in open; whatever lies
// at a temporary name is removed, and the save goes on.
TEST(FileSafetyE2e, NothingPlantedAtATemporaryNameBlocksOrIsFollowed) {
  for (const char* name : {"bm.txt.tmp", "bm.txt.bak.tmp"}) {
    SCOPED_TRACE(name);
    ServerOptions options;
    options.files = {{".morvu/bm.txt", kFile}, {".bashrc", kBashrc}};
    ServerProcess server(options);
    const std::string planted = server.home_path(std::string(".morvu/") + name);
    ASSERT_EQ(mkfifo(planted.c_str(), 0666), 0);
    ASSERT_TRUE(server.start()) << server.stderr_text();
    EXPECT_EQ(add("http://one/"), kAdded);
    fs::remove(planted);
    fs::create_symlink(server.home_path(".bashrc"), planted);
    EXPECT_EQ(add("http://two/"), kAdded);
    EXPECT_EQ(server.read_home_file(".morvu/bm.txt"), kFile + "s0 http://one/ T\ns0 http://two/ T\n");
    EXPECT_EQ(server.read_home_file(".bashrc"), kBashrc);
    EXPECT_FALSE(fs::exists(fs::symlink_status(planted)));
    EXPECT_EQ(server.stop(), 15);
  }
}

TEST(FileSafetyE2e, BookmarksFileThatIsNoRegularFileIsAFailedRead) {
  for (const NotRegularFile& c : kNotRegularFiles) {
    SCOPED_TRACE(c.name);
    ServerOptions options;
    options.files = {{".morvu/keep", ""}};
    ServerProcess server(options);
    c.make(server.home_path(".morvu/bm.txt"));
    ASSERT_TRUE(server.start()) << server.stderr_text();
    EXPECT_EQ(add("http://a/"), kNotSaved);
    EXPECT_EQ(add("http://b/"), kNotSaved);
    EXPECT_TRUE(server.running());
    const std::string err = server.stderr_text();
    EXPECT_NE(err.find(c.report), std::string::npos) << err;
    EXPECT_EQ(server.stop(), 15);
  }
}

// `mv bm.txt.bak bm.txt` between two adds: the restored bookmarks are read,
// not overwritten by the store in memory.
TEST(FileSafetyE2e, BackupPutBackWithMvSurvivesTheNextAdd) {
  ServerOptions options;
  options.files = {{".morvu/bm.txt", kFile}};
  ServerProcess server(options);
  ASSERT_TRUE(server.start()) << server.stderr_text();
  EXPECT_EQ(add("http://wrong/"), kAdded);
  ASSERT_EQ(server.read_home_file(".morvu/bm.txt.bak"), kFile);
  fs::rename(server.home_path(".morvu/bm.txt.bak"), server.home_path(".morvu/bm.txt"));
  EXPECT_EQ(add("http://right/"), kAdded);
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt"), kFile + "s0 http://right/ T\n");
  EXPECT_EQ(server.stop(), 15);
}

TEST(FileSafetyE2e, NewBookmarksFileIsPrivate) {
  ServerProcess server;
  ASSERT_TRUE(server.start()) << server.stderr_text();
  EXPECT_EQ(add("http://a/"), kAdded);
  struct stat st {};
  ASSERT_EQ(stat(server.home_path(".morvu/bm.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(server.stop(), 15);
}
}  // namespace

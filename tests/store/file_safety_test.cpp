// What sits around the saves: the directory must be the user's alone, the
// file must be a regular one, names planted where temporary files go are
// never followed, modes stay private, a linked file stays linked, and no
// save drops lines the last load could not read.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/bm_file.h"
#include "store/bm_lines.h"
#include "tests/support/not_regular_files.h"
#include "tests/support/store_fixture.h"

namespace {
namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Over 256 bytes, so that a save keeps it as the backup.
const std::string kBigFile = ":s0: Mine\ns0 http://mine/ " + std::string(300, 'm') + "\n";

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A home directory with its ~/.morvu, private as a new account has it.
class Home : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(morvu().c_str(), 0700), 0);
    store.bm_path = morvu() + "/bm.txt";
  }
  std::string morvu() const { return home.file(".morvu"); }
  std::string in_morvu(const std::string& name) const { return morvu() + "/" + name; }

  TempDir home;
  BmStore store;
};

// Another user who may write ~/.morvu could plant links at the names the
// saves write: such a directory is refused for loads and saves alike.
TEST_F(Home, DirectoryOthersCanWriteIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the directory to another user";
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;  // (uid_t)-1: the user's own
    gid_t group;  // (gid_t)-1: left as it is
    bool refused;
  };
  const Case cases[] = {
      {"0777", 0777, uid_t(-1), gid_t(-1), true},
      {"0770, another group", 0770, uid_t(-1), kNoGroup, true},
      {"0757", 0757, uid_t(-1), gid_t(-1), true},
      {"0755, another owner", 0755, kNobody, gid_t(-1), true},
      {"0755", 0755, uid_t(-1), gid_t(-1), false},
      {"0700", 0700, uid_t(-1), gid_t(-1), false},
  };
  const std::string victim = home.file(".bashrc");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(victim, "# shell start-up\n");
    write_file(store.bm_path, kBigFile);
    fs::remove(store.bm_path + ".bak");
    // What another user would plant: the temporary name linked to a file
    // of the owner's outside ~/.morvu.
    fs::remove(store.bm_path + ".tmp");
    fs::create_symlink(victim, store.bm_path + ".tmp");
    ASSERT_EQ(::chown(morvu().c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(morvu().c_str(), c.mode), 0);

    BmStore s;
    s.bm_path = store.bm_path;
    s.section_add("Kept");
    CaptureStderr();
    const LoadResult loaded = bm_load(s);
    s.url_add(0, "http://$(touch /tmp/owned)/", "planted");
    const SaveResult saved = bm_save(s);
    const std::string report = GetCapturedStderr();

    EXPECT_EQ(read_file(victim), "# shell start-up\n");
    if (c.refused) {
      EXPECT_EQ(loaded, LOAD_FAILED);
      EXPECT_EQ(saved, SAVE_FAILED);
      EXPECT_EQ(report, "[.morvu]: Permission denied\n[.morvu]: Permission denied\n");
      EXPECT_EQ(read_file(store.bm_path), kBigFile);
      EXPECT_FALSE(exists(store.bm_path + ".bak"));
      // The store is kept, as for any failed load.
      EXPECT_EQ(s.section_count(), 1u);
    } else {
      EXPECT_EQ(loaded, LOAD_OK);
      EXPECT_EQ(saved, SAVE_OK);
      EXPECT_EQ(report, "");
      EXPECT_EQ(read_file(store.bm_path + ".bak"), kBigFile);
      EXPECT_FALSE(fs::exists(fs::symlink_status(store.bm_path + ".tmp")));
    }
    ASSERT_EQ(::chown(morvu().c_str(), geteuid(), getegid()), 0);
    ASSERT_EQ(::chmod(morvu().c_str(), 0700), 0);
  }
}

// The group may write where it is the user's own private group.
TEST_F(Home, OwnPrivateGroupMayWrite) {
  const passwd* pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  const group* gr = getgrgid(pw->pw_gid);
  if (gr == nullptr || std::string(gr->gr_name) != pw->pw_name || gr->gr_mem[0] != nullptr)
    GTEST_SKIP() << "this user has no private group of its own";
  ASSERT_EQ(::chown(morvu().c_str(), geteuid(), pw->pw_gid), 0);
  ASSERT_EQ(::chmod(morvu().c_str(), 0770), 0);
  store.url_add(0, "http://a/", "A");
  EXPECT_EQ(bm_save(store), SAVE_OK);
  EXPECT_EQ(read_file(store.bm_path), ":s0: Unclassified\ns0 http://a/ A\n");
}

// Whatever lies at a temporary name is removed, never written through.
TEST_F(Home, PlantedTemporaryNamesAreNeverFollowed) {
  const std::string victim = home.file("victim");
  for (const char* name : {"bm.txt.tmp", "bm.txt.bak.tmp"}) {
    for (const char* kind : {"symlink", "fifo", "stale file"}) {
      SCOPED_TRACE(std::string(name) + " as " + kind);
      write_file(victim, "untouched\n");
      write_file(store.bm_path, kBigFile);
      const std::string planted = in_morvu(name);
      fs::remove(planted);
      if (std::string(kind) == "symlink")
        fs::create_symlink(victim, planted);
      else if (std::string(kind) == "fifo")
        ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
      else
        write_file(planted, "left by a run that crashed\n");
      BmStore s;
      s.bm_path = store.bm_path;
      ASSERT_EQ(bm_load(s), LOAD_OK);
      s.url_add(0, "http://new/", "New");
      ASSERT_EQ(bm_save(s), SAVE_OK);
      EXPECT_EQ(read_file(victim), "untouched\n");
      EXPECT_EQ(read_file(store.bm_path), kBigFile + "s0 http://new/ New\n");
      EXPECT_EQ(read_file(store.bm_path + ".bak"), kBigFile);
      EXPECT_FALSE(fs::exists(fs::symlink_status(planted)));
    }
  }
}

TEST_F(Home, ConversionNeverFollowsAPlantedTemporaryName) {
  const std::string victim = home.file("victim");
  write_file(victim, "untouched\n");
  write_file(in_morvu("bookmarks.html"), "<li><A HREF=\"http://old/\">Old</A>\n");
  fs::create_symlink(victim, in_morvu("bm.txt.tmp"));
  EXPECT_EQ(bm_convert_old(store), CONVERT_OK);
  EXPECT_EQ(read_file(victim), "untouched\n");
  EXPECT_EQ(read_file(store.bm_path), ":s0: Unclassified\ns0 http://old/ Old\n");
  EXPECT_EQ(mode_of(store.bm_path), 0600u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(in_morvu("bm.txt.tmp"))));
}

// Anything but a regular file of sane size is a failed read: nothing blocks,
// the store is kept, and no save replaces what could not be read.
TEST_F(Home, OnlyARegularFileIsRead) {
  for (const NotRegularFile& c : kNotRegularFiles) {
    SCOPED_TRACE(c.name);
    fs::remove_all(store.bm_path);
    c.make(store.bm_path);
    BmStore s;
    s.bm_path = store.bm_path;
    s.section_add("Kept");
    s.url_add(0, "http://kept/", "K");
    CaptureStderr();
    EXPECT_EQ(bm_refresh(s), REFRESH_RELOADED);
    EXPECT_EQ(bm_save(s), SAVE_FAILED);
    // Retried at the next command.
    EXPECT_EQ(bm_refresh(s), REFRESH_RELOADED);
    const std::string report = GetCapturedStderr();
    EXPECT_EQ(report, std::string(c.report) + "[load]" + (c.report + 6) + c.report);
    EXPECT_EQ(describe(s), "0:Kept\n1>0:http://kept/|K\n");
    EXPECT_FALSE(exists(store.bm_path + ".bak"));
  }
  fs::remove_all(store.bm_path);
}

TEST_F(Home, ModesOfNewKeptAndBackupFiles) {
  const mode_t umask_before = umask(0);
  store.url_add(0, "http://a/" + std::string(300, 'a'), "A");
  ASSERT_EQ(bm_save(store), SAVE_OK);
  EXPECT_EQ(mode_of(store.bm_path), 0600u) << "a new file";

  ASSERT_EQ(::chmod(store.bm_path.c_str(), 0640), 0);
  ASSERT_EQ(bm_save(store), SAVE_OK);
  EXPECT_EQ(mode_of(store.bm_path), 0640u) << "a kept file";
  EXPECT_EQ(mode_of(store.bm_path + ".bak"), 0640u) << "the backup";
  umask(umask_before);
}

// A user who keeps the file elsewhere and links it into ~/.morvu.
TEST_F(Home, LinkedFileStaysLinked) {
  struct Case {
    const char* name;
    std::string target_dir;  // where the real file lives
    bool relative;           // the link names it relative to ~/.morvu
  };
  TempDir synced;
  const Case cases[] = {
      {"same file system", synced.path(), false},
      {"relative link", synced.path(), true},
      {"another file system", "/dev/shm", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.target_dir == "/dev/shm" && ::access("/dev/shm", W_OK) != 0) continue;
    const std::string target = c.target_dir + "/shelfd-linked-" + std::to_string(getpid()) + ".txt";
    write_file(target, kBigFile);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    fs::remove(store.bm_path);
    fs::remove(store.bm_path + ".bak");
    const std::string link = c.relative ? fs::relative(target, morvu()).string() : target;
    fs::create_symlink(link, store.bm_path);

    BmStore s;
    s.bm_path = store.bm_path;
    ASSERT_EQ(bm_load(s), LOAD_OK);
    s.url_add(0, "http://one/", "One");
    ASSERT_EQ(bm_save(s), SAVE_OK);
    s.url_add(0, "http://two/", "Two");
    ASSERT_EQ(bm_save(s), SAVE_OK);

    EXPECT_TRUE(fs::is_symlink(store.bm_path));
    EXPECT_EQ(fs::read_symlink(store.bm_path), link);
    EXPECT_EQ(read_file(target), kBigFile + "s0 http://one/ One\ns0 http://two/ Two\n");
    EXPECT_EQ(mode_of(target), 0640u);
    EXPECT_FALSE(fs::is_symlink(store.bm_path + ".bak"));
    EXPECT_EQ(read_file(store.bm_path + ".bak"), kBigFile + "s0 http://one/ One\n");
    EXPECT_EQ(mode_of(store.bm_path + ".bak"), 0640u);
    EXPECT_FALSE(exists(target + ".tmp"));
    EXPECT_FALSE(exists(store.bm_path + ".bak.tmp"));
    // The server's own saves are no change to reload.
    EXPECT_EQ(bm_refresh(s), REFRESH_KEPT);
    fs::remove(target);
  }
}

// Lines the load skipped would be gone after a save: every save is refused
// until the file reads cleanly. Blank lines never block.
TEST_F(Home, SavesWaitUntilEveryLineCanBeRead) {
  struct Case {
    const char* name;
    std::string file;
    bool blocks;
  };
  const Case cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF:s0: Work\ns0 http://a/ A\n", false},
      {"blank lines", ":s0: Work\n\n   \ns0 http://a/ A\n\n", false},
      {"comment line", "# my bookmarks\n:s0: Work\ns0 http://a/ A\n", true},
      {"mistyped section line", ":s0: Work\n:S1: Home\ns1 http://h/ H\ns0 http://a/ A\n", true},
      {"URL line without its space", ":s0: Work\nshttp://b/\ns0 http://a/ A\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(store.bm_path, c.file);
    BmStore s;
    s.bm_path = store.bm_path;
    CaptureStdout();
    ASSERT_EQ(bm_refresh(s), REFRESH_RELOADED);
    GetCapturedStdout();
    EXPECT_EQ(s.sections().at(0).title, "Work");
    s.url_add(0, "http://new/", "New");
    CaptureStderr();
    const SaveResult saved = bm_save(s);
    const std::string report = GetCapturedStderr();
    if (!c.blocks) {
      EXPECT_EQ(saved, SAVE_OK);
      EXPECT_EQ(read_file(store.bm_path), ":s0: Work\ns0 http://a/ A\ns0 http://new/ New\n");
      continue;
    }
    EXPECT_EQ(saved, SAVE_FAILED);
    EXPECT_EQ(report, "[save]: " + store.bm_path +
                          " has lines that cannot be read; it is not saved over until they are mended\n");
    EXPECT_EQ(read_file(store.bm_path), c.file);
    EXPECT_EQ(bm_save(s), SAVE_FAILED) << "every save, not the first one only";

    // Mended by hand: the next command reloads it, and saves go on.
    write_file(store.bm_path, ":s0: Work\n:s1: Home\ns1 http://h/ H\ns0 http://a/ A\n");
    EXPECT_EQ(bm_refresh(s), REFRESH_RELOADED);
    s.url_add(0, "http://new/", "New");
    EXPECT_EQ(bm_save(s), SAVE_OK);
    EXPECT_EQ(read_file(store.bm_path), ":s0: Work\n:s1: Home\ns0 http://a/ A\ns0 http://new/ New\ns1 http://h/ H\n");
  }
}

// A URL line whose number names no section line would be dropped by a save
// as an unreadable line would: the file is not saved over until it is
// mended. Sections count from 0, and with no section line at all 0 names
// the section the save makes.
TEST_F(Home, SavesWaitUntilEveryUrlLineNamesASection) {
  struct Case {
    const char* name;
    std::string file;
    size_t line;  // the line named in the refusal; 0 when the save goes on
  };
  const Case cases[] = {
      {"a section line deleted", ":s0: Work\ns0 http://a/ A\ns1 http://h/ H\ns1 http://i/ I\n", 3},
      {"a mistyped number", ":s0: Work\n:s1: Home\ns0 http://a/ A\ns7 http://h/ H\n", 4},
      {"a negative number", ":s0: Work\ns0 http://a/ A\ns-1 http://h/ H\n", 3},
      {"the first of several", ":s0: Work\ns3 http://c/ C\ns0 http://a/ A\ns2 http://b/ B\n", 2},
      {"a later line of a lower number", ":s0: Work\ns0 http://a/ A\ns9 http://c/ C\ns-2 http://b/ B\n", 3},
      {"section lines after the URL lines", "s1 http://h/ H\ns0 http://a/ A\n:s0: Work\n:s1: Home\n", 0},
      {"no section line, number 0", "s0 http://a/ A\n", 0},
      {"no section line, number 1", "s0 http://a/ A\ns1 http://h/ H\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(store.bm_path, c.file);
    BmStore s;
    s.bm_path = store.bm_path;
    ASSERT_EQ(bm_refresh(s, posix_file_ops()), REFRESH_RELOADED);
    const auto dropped = dropped_lines(c.file);
    EXPECT_EQ(dropped.empty() ? 0 : dropped.front().number, c.line);
    s.url_add(0, "http://new/", "New");
    CaptureStderr();
    const SaveResult saved = bm_save(s);
    const std::string report = GetCapturedStderr();
    if (c.line == 0) {
      EXPECT_EQ(saved, SAVE_OK) << report;
      EXPECT_NE(read_file(store.bm_path).find("s0 http://new/ New\n"), std::string::npos);
      continue;
    }
    EXPECT_EQ(saved, SAVE_FAILED);
    EXPECT_EQ(report, "[save]: " + store.bm_path + ":" + std::to_string(c.line) +
                          ": this URL line's number names no section line; the file is not saved over until it "
                          "is mended\n");
    EXPECT_EQ(read_file(store.bm_path), c.file);
    EXPECT_EQ(bm_save(s), SAVE_FAILED) << "every save, not the first one only";

    write_file(store.bm_path, ":s0: Work\n:s1: Home\ns1 http://h/ H\n");
    EXPECT_EQ(bm_refresh(s, posix_file_ops()), REFRESH_RELOADED);
    s.url_add(0, "http://new/", "New");
    EXPECT_EQ(bm_save(s), SAVE_OK);
    EXPECT_EQ(read_file(store.bm_path), ":s0: Work\n:s1: Home\ns0 http://new/ New\ns1 http://h/ H\n");
  }
}

// `mv bm.txt.bak bm.txt` brings back an older mtime: the restored file is
// still picked up, not overwritten by the store in memory.
TEST_F(Home, RestoredBackupIsPickedUp) {
  store.url_add(0, "http://first/" + std::string(300, 'f'), "First");
  ASSERT_EQ(bm_save(store), SAVE_OK);
  const std::string first = read_file(store.bm_path);
  store.url_add(0, "http://second/", "Second");
  ASSERT_EQ(bm_save(store), SAVE_OK);
  ASSERT_EQ(read_file(store.bm_path + ".bak"), first);

  fs::rename(store.bm_path + ".bak", store.bm_path);
  EXPECT_EQ(bm_refresh(store), REFRESH_RELOADED);
  store.url_add(0, "http://third/", "Third");
  ASSERT_EQ(bm_save(store), SAVE_OK);
  EXPECT_EQ(read_file(store.bm_path), first + "s0 http://third/ Third\n");
}
}  // namespace

namespace {
// The server and shelfctl's import save the same file: two processes that
// save over and over must each leave a whole generation of their own, never
// a mix of both or a failed rename of a temporary file the other removed.
TEST_F(Home, TwoProcessesSavingAtOnceEachLeaveAWholeFile) {
  auto file_of = [](char mark) {
    std::string text = ":s0: " + std::string(1, mark) + "\n";
    for (int i = 0; i < 2000; ++i) text += "s0 http://" + std::string(1, mark) + "/" + std::to_string(i) + " t\n";
    return text;
  };
  auto save_as = [&](char mark) {
    BmStore s;
    s.bm_path = store.bm_path;
    s.section_add(std::string(1, mark));
    for (int i = 0; i < 2000; ++i) s.url_add(0, "http://" + std::string(1, mark) + "/" + std::to_string(i), "t");
    return s;
  };
  constexpr int kRounds = 150;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    BmStore mine = save_as('b');
    int failed = 0;
    for (int i = 0; i < kRounds; ++i) failed += bm_save(mine) != SAVE_OK;
    _exit(failed == 0 ? 0 : 1);
  }
  BmStore mine = save_as('a');
  int failed = 0;
  for (int i = 0; i < kRounds; ++i) {
    failed += bm_save(mine) != SAVE_OK;
    const std::string now = read_file(store.bm_path);
    ASSERT_TRUE(now == file_of('a') || now == file_of('b')) << "round " << i << ": a mixed or cut file";
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(failed, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process had failed saves";
}
}  // namespace

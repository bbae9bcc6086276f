// The writers' lock: a private file beside the bookmarks file, refused when
// anything else lies under its name, held from the refresh to the save; and
// a save that must replace the very file its caller read.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "store/bm_file.h"
#include "store/writer_lock.h"
#include "tests/support/store_fixture.h"

namespace {
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr uid_t kNobody = 65534;

class Lock : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(morvu().c_str(), 0700), 0);
    store.bm_path = morvu() + "/bm.txt";
    write_file(store.bm_path, ":s0: Mine\ns0 http://mine/ M\n");
  }
  std::string morvu() const { return home.file(".morvu"); }
  std::string lock_file() const { return morvu() + "/.lock"; }

  TempDir home;
  BmStore store;
};

TEST_F(Lock, IsAFileOnlyTheUserCanOpen) {
  const mode_t umask_before = umask(0);
  {
    const WriterLock lock(posix_file_ops(), store.bm_path);
    EXPECT_TRUE(lock.held());
  }
  umask(umask_before);
  struct stat st {};
  ASSERT_EQ(::lstat(lock_file().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
  // Taken again once the first holder is gone, the same file.
  const WriterLock again(posix_file_ops(), store.bm_path);
  EXPECT_TRUE(again.held());
}

// Whatever lies at ".lock" but the user's own private file could be opened
// and held by someone else, or is someone else's file: the lock, and so the
// save, is refused, and nothing planted is followed or changed.
TEST_F(Lock, AnythingElseUnderItsNameIsRefused) {
  const std::string elsewhere = home.file("elsewhere");
  struct Case {
    const char* what;
    std::function<void(const std::string&)> plant;
    const char* report;
  };
  const auto with_mode = [](mode_t mode) {
    return [mode](const std::string& p) {
      write_file(p, "");
      ASSERT_EQ(chmod(p.c_str(), mode), 0);
    };
  };
  const Case cases[] = {
      {"a link to a file elsewhere",
       [&](const std::string& p) { ASSERT_EQ(symlink(elsewhere.c_str(), p.c_str()), 0); },
       "[.lock]: Too many levels of symbolic links\n"},
      {"a dangling link", [&](const std::string& p) { ASSERT_EQ(symlink("/nonexistent", p.c_str()), 0); },
       "[.lock]: Too many levels of symbolic links\n"},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "[.lock]: Permission denied\n"},
      {"a directory", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); },
       "[.lock]: Is a directory\n"},
      {"a file others may open", with_mode(0644), "[.lock]: Permission denied\n"},
      {"a file others alone may read", with_mode(0604), "[.lock]: Permission denied\n"},
      {"a file others alone may write", with_mode(0602), "[.lock]: Permission denied\n"},
      {"a file the group may read", with_mode(0640), "[.lock]: Permission denied\n"},
      {"another user's file",
       [](const std::string& p) {
         write_file(p, "");
         ASSERT_EQ(chmod(p.c_str(), 0600), 0);
         ASSERT_EQ(chown(p.c_str(), kNobody, kNobody), 0);
       },
       "[.lock]: Permission denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(lock_file());
    write_file(elsewhere, "not the lock\n");
    ASSERT_EQ(chmod(elsewhere.c_str(), 0644), 0);
    c.plant(lock_file());
    {
      const WriterLock lock(posix_file_ops(), store.bm_path);
      EXPECT_FALSE(lock.held());
    }
    ASSERT_EQ(bm_load(store), LOAD_OK);
    store.url_add(0, "http://new/", "N");
    CaptureStderr();
    EXPECT_EQ(bm_save(store), SAVE_FAILED);
    EXPECT_EQ(GetCapturedStderr(), c.report);
    EXPECT_EQ(read_file(store.bm_path), ":s0: Mine\ns0 http://mine/ M\n");
    EXPECT_EQ(read_file(elsewhere), "not the lock\n");
    EXPECT_FALSE(exists(store.bm_path + ".tmp"));
  }
}

// A lock taken before the refresh is the one the save goes under; another
// writer meanwhile waits and then gives up, never saving in between.
TEST_F(Lock, HeldFromTheRefreshThroughTheSave) {
  const WriterLock lock(posix_file_ops(), store.bm_path);
  ASSERT_TRUE(lock.held());
  ASSERT_EQ(bm_refresh(store, lock), REFRESH_RELOADED);
  BmStore other;
  other.bm_path = store.bm_path;
  other.url_add(0, "http://other/", "O");
  CaptureStderr();
  EXPECT_EQ(bm_save(other), SAVE_FAILED);
  EXPECT_EQ(GetCapturedStderr(), "[flock]: Resource temporarily unavailable\n");
  store.url_add(0, "http://new/", "N");
  EXPECT_EQ(bm_save(store, lock), SAVE_OK);
  EXPECT_EQ(read_file(store.bm_path), ":s0: Mine\ns0 http://mine/ M\ns0 http://new/ N\n");
}

// Changes the file once, as a hand edit that takes no lock would, when the
// saver first syncs (its new generation is written, nothing renamed yet).
class EditedWhileSaving : public FileOpsWrapper {
 public:
  EditedWhileSaving(std::string path, std::string text)
      : FileOpsWrapper(posix_file_ops()), path_(std::move(path)), text_(std::move(text)) {}
  int fsync(int fd) override {
    if (!done_) {
      done_ = true;
      write_file(path_ + ".edit", text_);
      EXPECT_EQ(::rename((path_ + ".edit").c_str(), path_.c_str()), 0);
    }
    return FileOpsWrapper::fsync(fd);
  }

 private:
  std::string path_;
  std::string text_;
  bool done_ = false;
};

TEST_F(Lock, SaveOnlyOverTheFileReadIsStaleOtherwise) {
  const std::string mine = ":s0: Mine\ns0 http://mine/ M\n";
  const std::string edited = ":s0: Edited\ns0 http://edited/ E\n";
  struct Case {
    const char* what;
    bool file_at_read;  // false: there was no file when the caller looked
    std::function<void()> before;  // runs after the look, before the save
    bool while_saving;
    bool stale;
  };
  const Case cases[] = {
      {"the same file", true, [] {}, false, false},
      {"no file then, none now", false, [] {}, false, false},
      {"replaced before the save", true, [&] { write_file(store.bm_path + ".x", edited);
                                               ::rename((store.bm_path + ".x").c_str(), store.bm_path.c_str()); },
       false, true},
      {"rewritten in place", true, [&] { write_file(store.bm_path, edited); }, false, true},
      {"made since the look", false, [&] { write_file(store.bm_path, edited); }, false, true},
      {"removed since the look", true, [&] { std::filesystem::remove(store.bm_path); }, false, true},
      {"replaced while the save writes", true, [] {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(store.bm_path);
    std::filesystem::remove(store.bm_path + ".bak");
    if (c.file_at_read) write_file(store.bm_path, mine);
    const WriterLock lock(posix_file_ops(), store.bm_path);
    FileSeen read;
    ASSERT_TRUE(look_at(posix_file_ops(), store.bm_path, read).ok());
    BmStore s;
    s.bm_path = store.bm_path;
    s.url_add(0, "http://new/", "N");
    c.before();
    const bool had_file = exists(store.bm_path);
    const std::string there = had_file ? read_file(store.bm_path) : "";
    EditedWhileSaving editing(store.bm_path, edited);
    FileOps& fs = c.while_saving ? static_cast<FileOps&>(editing) : posix_file_ops();
    CaptureStderr();
    EXPECT_EQ(bm_save(s, lock, read, fs), c.stale ? SAVE_STALE : SAVE_OK);
    EXPECT_EQ(GetCapturedStderr(), "");
    if (c.stale) {
      EXPECT_EQ(exists(store.bm_path), had_file || c.while_saving);
      if (exists(store.bm_path)) {
        EXPECT_EQ(read_file(store.bm_path), c.while_saving ? edited : there);
      }
    } else {
      EXPECT_EQ(read_file(store.bm_path), ":s0: Unclassified\ns0 http://new/ N\n");
    }
    EXPECT_FALSE(exists(store.bm_path + ".tmp"));
    EXPECT_FALSE(exists(store.bm_path + ".bak.tmp"));
  }
}
}  // namespace

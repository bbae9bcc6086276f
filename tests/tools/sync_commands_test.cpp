// shelfctl merge, sync-setup and edit on files in a private directory, with
// real git and a scripted editor.
#include "tools/shelfctl/cmd/edit.h"
#include "tools/shelfctl/cmd/merge.h"
#include "tools/shelfctl/cmd/sync_setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <optional>

#include "store/bm_file.h"
#include "tests/support/store_fixture.h"
#include "tools/shelfctl/merge/bookmark_records.h"
#include "tools/shelfctl/run_command.h"

namespace {

// A small bookmarks file that is good as it stands: one section line, and one URL line whose 0
// names that section by its place.
constexpr const char* kShort = ":s0: Unclassified\ns0 http://a.example/ A\n";

// The files sit one level down, in .morvu, which leaves the temporary directory itself free for
// other uses: the edit tests hand it to edit_bookmarks as a separate argument.
struct Dir {
  TempDir dir;
  Dir() { std::filesystem::create_directory(dir.file(".morvu")); }
  std::string at(const std::string& name) const { return dir.file(".morvu/" + name); }
};

TEST(MergeFiles, WritesTheMergeToOursAsASaveWritesItAndTellsOfClashes) {
  struct Case {
    const char* base;
    const char* ours;
    const char* theirs;
    const char* merged;
    const char* err;
  };
  // In the first case the base files b under B, because s1 means the second section line, whatever
  // number is written on it. Theirs renames A, drops b and adds t; ours only adds o. The merge
  // takes all four changes, so b is gone, and the sections are numbered from 0 again.
  const Case cases[] = {
      // Hand-written numbers: a URL line names its section by position.
      {":s4: A\n:s9: B\ns1 http://b/ B\ns0 http://a/ A\n",
       ":s0: A\n:s1: B\ns0 http://a/ A\ns1 http://b/ B\ns1 http://o/ Ours added\n",
       ":s0: Aye\n\n:s1: B\ns0 http://a/ A\ns0 http://t/ Theirs added\n",
       ":s0: Aye\n:s1: B\ns0 http://a/ A\ns0 http://t/ Theirs added\ns1 http://o/ Ours added\n", ""},
      {":s0: A\ns0 http://a/ A\n", ":s0: A\ns0 http://a/ Mine\n", ":s0: A\ns0 http://a/ Yours\n",
       ":s0: A\ns0 http://a/ Mine\n",
       "shelfctl: merge: both sides changed the title of http://a/: kept \"Mine\", not \"Yours\"\n"},
      {":s0: A\n:s1: B\n:s2: C\n", ":s0: B\n:s1: A\n:s2: C\n", ":s0: A\n:s1: C\n:s2: B\n",
       ":s0: B\n:s1: A\n:s2: C\n", "shelfctl: merge: both sides changed the order of the sections: kept ours\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ours);
    Dir d;
    write_file(d.at("base"), c.base);
    write_file(d.at("ours"), c.ours);
    write_file(d.at("theirs"), c.theirs);
    CommandIo io;
    // The order base, ours, theirs is that of %O %A %B in the driver sync-setup installs, and git
    // takes the result from the second file. A clash still ends in kExitOk: it is settled in
    // favour of ours and only told, so git sees a finished merge.
    EXPECT_EQ(merge_files(posix_file_ops(), d.at("base"), d.at("ours"), d.at("theirs"), io), kExitOk) << io.err;
    EXPECT_EQ(read_file(d.at("ours")), c.merged);
    EXPECT_EQ(io.err, c.err);
    // The new text may pass through a file beside ours, and no such file may remain once the merge
    // is done.
    EXPECT_FALSE(exists(d.at("ours.tmp")));
  }
}

TEST(MergeFiles, AnUnreadableLineOnAnySideIsAConflictThatLeavesOursAlone) {
  const std::string good = ":s0: A\ns0 http://a/ A\n";
  const std::string broken = ":s0: A\n<<<<<<< HEAD\ns0 http://a/ A\n=======\n";
  for (const char* bad : {"base", "ours", "theirs"}) {
    SCOPED_TRACE(bad);
    Dir d;
    // The names are compared as std::string because comparing two const char* would compare
    // addresses, not text.
    for (const char* name : {"base", "ours", "theirs"}) write_file(d.at(name), name == std::string(bad) ? broken : good);
    CommandIo io;
    EXPECT_EQ(merge_files(posix_file_ops(), d.at("base"), d.at("ours"), d.at("theirs"), io), kExitFailed);
    EXPECT_EQ(io.err, "shelfctl: " + d.at(bad) + ":2: cannot read this line: <<<<<<< HEAD\n");
    EXPECT_EQ(read_file(d.at("ours")), bad == std::string("ours") ? broken : good);
  }
  Dir d;
  write_file(d.at("ours"), good);
  CommandIo io;
  // Ours stands in for theirs as well, so the base is the one file that can cause the failure.
  EXPECT_EQ(merge_files(posix_file_ops(), d.at("missing"), d.at("ours"), d.at("ours"), io), kExitFailed);
  EXPECT_NE(io.err.find("missing: No such file or directory"), std::string::npos) << io.err;
}

// Only a regular file is merged: a FIFO would block the read, a device
// would be replaced by a file, a directory cannot be read. Each is refused
// before anything is read or written, and stays as it was.
TEST(MergeFiles, WhatIsNoRegularFileIsRefusedAtOnceAndLeftAsItWas) {
  const std::string good = ":s0: A\ns0 http://a/ A\n";
  struct Case {
    const char* what;
    // Makes the odd file at the path and returns false when the system does not allow it.
    bool (*make)(const std::string& path);
    const char* why;
  };
  const Case cases[] = {
      {"a FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, "not a regular file"},
      // A null device of the test's own: a merge that replaced it replaces
      // nothing of the machine's.
      {"a device", [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
       "not a regular file"},
      {"a directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }, "Is a directory"},
  };
  for (const Case& c : cases) {
    for (const char* odd : {"base", "ours", "theirs"}) {
      SCOPED_TRACE(std::string(c.what) + " as " + odd);
      Dir d;
      for (const char* name : {"base", "ours", "theirs"})
        if (name != std::string(odd)) write_file(d.at(name), good);
      // Making a device node takes root, so an ordinary user passes over that case. For root a
      // failure here is a real one and must not be skipped silently.
      if (!c.make(d.at(odd))) {
        ASSERT_NE(geteuid(), 0u) << "root could not make " << c.what;
        continue;
      }
      // lstat looks at the entry without opening it, which for a FIFO could block. The mode holds
      // the file type as well as the permissions, and the inode number would change if a new file
      // were renamed over the old one, even one of the same type.
      struct stat before {};
      ASSERT_EQ(lstat(d.at(odd).c_str(), &before), 0);
      CommandIo io;
      EXPECT_EQ(merge_files(posix_file_ops(), d.at("base"), d.at("ours"), d.at("theirs"), io), kExitFailed);
      EXPECT_EQ(io.err, "shelfctl: cannot read " + d.at(odd) + ": " + c.why + "\n");
      struct stat after {};
      ASSERT_EQ(lstat(d.at(odd).c_str(), &after), 0);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_ino, before.st_ino);
      // When ours is the odd file there is no text to compare, and reading a FIFO back would wait
      // for a writer. The mode and inode checks above cover that case.
      if (odd != std::string("ours")) {
        EXPECT_EQ(read_file(d.at("ours")), good);
      }
      EXPECT_FALSE(exists(d.at("ours.tmp")));
    }
  }
}

// OURS through a link: the file it names is replaced and the link kept; the
// result carries no set-id or sticky bit of the file it replaces.
TEST(MergeFiles, OursThroughALinkStaysALinkAndLosesItsSetIdBits) {
  Dir d;
  const std::string base = ":s0: A\ns0 http://a/ A\n";
  write_file(d.at("base"), base);
  write_file(d.at("theirs"), base + "s0 http://t/ T\n");
  write_file(d.at("real"), base);
  // 07755 is 0755 with the set-user-id, set-group-id and sticky bits added. The merge has to carry
  // over the 0755 and drop the rest, which the mask 07777 at the end makes visible.
  ASSERT_EQ(chmod(d.at("real").c_str(), 07755), 0);
  // The target is relative, so it is resolved from the directory the link is in, not from the one
  // the test runs in.
  ASSERT_EQ(symlink("real", d.at("ours").c_str()), 0);
  CommandIo io;
  ASSERT_EQ(merge_files(posix_file_ops(), d.at("base"), d.at("ours"), d.at("theirs"), io), kExitOk) << io.err;
  EXPECT_TRUE(std::filesystem::is_symlink(d.at("ours")));
  EXPECT_EQ(read_file(d.at("real")), base + "s0 http://t/ T\n");
  struct stat st {};
  ASSERT_EQ(stat(d.at("real").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// A binary file read as a bookmarks file: the line named shows no byte that
// a terminal would act on, and no broken UTF-8.
TEST(MergeFiles, ABinaryLineIsShownWithoutItsRawBytes) {
  Dir d;
  const std::string good = ":s0: A\ns0 http://a/ A\n";
  write_file(d.at("base"), good);
  write_file(d.at("theirs"), good);
  // The length is given because the text holds a nul, at which a plain C string would end. The
  // literal is split after \x7f and \x00 because the E and the e that follow are hex digits and
  // would be read as part of the escape. The valid \xc3\xa9 must come out as it is, the lone \xff
  // as an escape.
  write_file(d.at("ours"), std::string("\x7f" "ELF\x02\x01\x1b[2J caf\xc3\xa9 \xff\x00" "end\n", 23));
  CommandIo io;
  EXPECT_EQ(merge_files(posix_file_ops(), d.at("base"), d.at("ours"), d.at("theirs"), io), kExitFailed);
  EXPECT_EQ(io.err, "shelfctl: " + d.at("ours") +
                        ":1: cannot read this line: \\x7fELF\\x02\\x01\\x1b[2J caf\xc3\xa9 \\xff\\x00end\n");
}

// The lines named as unreadable are exactly those the server's loader skips
// and would refuse to save over.
TEST(UnreadableLines, AreTheLinesTheLoaderSkips) {
  const char* lines[] = {"", "   ", "\t\r", ":s", ":s0: T", ":x", "s", "s0", "s0 ", "s0 http://a/", "sx y z",
                         "<<<<<<< HEAD", "=======", ">>>>>>> theirs", "#", "S0 a b", " s0 a b", "\xEF\xBB\xBF:s0: T"};
  for (const char* line : lines) {
    // Each line is tried both in the middle of the file and as its last line without a newline,
    // since a reader that splits on newlines can treat the two differently.
    for (const bool last : {false, true}) {
      SCOPED_TRACE(testing::PrintToString(line) + (last ? " at the end" : ""));
      TempDir dir;
      const std::string text = ":s0: S\n" + std::string(line) + (last ? "" : "\ns0 http://after/ After\n");
      write_file(dir.file("bm.txt"), text);
      BmStore store;
      store.bm_path = dir.file("bm.txt");
      // The loader's output is captured and dropped: the comparison uses only its return value and
      // the unread_lines flag.
      testing::internal::CaptureStdout();
      ASSERT_EQ(bm_load(store), LOAD_OK);
      testing::internal::GetCapturedStdout();
      const auto bad = unreadable_lines(text);
      // Both directions count: a line the loader skips must be reported, and one it accepts must
      // not be, or edit and merge would refuse files the server can load.
      EXPECT_EQ(!bad.empty(), store.unread_lines);
      EXPECT_TRUE(bad.empty() || bad[0].number == 2u);
    }
  }
}

// Runs git in the given directory and returns its standard output. Name and address are passed
// with -c because a commit needs them and StockGit provides none. A status other than 0 fails the
// test, so a command expected to fail goes through run_command directly.
std::string git(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"git", "-C", dir, "-c", "user.name=T", "-c", "user.email=t@example.invalid"});
  std::string out;
  // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
  // function that returns a string.
  EXPECT_EQ(run_command(args, &out), 0) << testing::PrintToString(args);
  return out;
}

// git as on a machine where the user never configured it, whose default
// branch is not main: a HOME of its own, no system configuration.
class StockGit {
 public:
  StockGit() {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_.emplace_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
    setenv("HOME", home_.path().c_str(), 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    // Git reads further settings from numbered pairs in the environment: the count says there is
    // one, and KEY_0 and VALUE_0 make it init.defaultBranch=master. A repository on main is then
    // the work of sync_setup and not of the machine's defaults.
    setenv("GIT_CONFIG_COUNT", "1", 1);
    setenv("GIT_CONFIG_KEY_0", "init.defaultBranch", 1);
    setenv("GIT_CONFIG_VALUE_0", "master", 1);
  }
  ~StockGit() {
    // A variable that was not set before is removed again, as an empty one would not be the same
    // to git. This runs before the members are destroyed, so HOME stops naming home_ while that
    // directory still exists.
    for (size_t i = 0; i < std::size(kNames); ++i)
      saved_[i] ? setenv(kNames[i], saved_[i]->c_str(), 1) : unsetenv(kNames[i]);
  }

 private:
  // The index ties this list to saved_: entry i there is the old value of name i here. A variable
  // newly set in the constructor must be added here too, or it stays set for later tests.
  static constexpr const char* kNames[] = {"HOME", "GIT_CONFIG_NOSYSTEM", "GIT_CONFIG_COUNT", "GIT_CONFIG_KEY_0",
                                           "GIT_CONFIG_VALUE_0"};
  TempDir home_;
  std::vector<std::optional<std::string>> saved_;
};

// Gives the permission bits without the file type, and of a link itself, not of its target. A path
// that does not exist gives 0.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(SyncSetup, MakesARepositoryOnMainWithTheDriverCommitsAndCanRunAgain) {
  StockGit stock;
  Dir d;
  const std::string dir = d.dir.file(".morvu");
  // The file has no newline at its end. Setup must add one before its own line, or the two would
  // run together as "*.html binarybm.txt merge=shelfd".
  write_file(dir + "/.gitattributes", "*.html binary");
  write_file(dir + "/bm.txt", kShort);
  // Others may read both but not write to them. Setup accepts that and narrows the modes to 0700
  // and 0600, while a directory others can write to is refused, as a later test shows.
  chmod(dir.c_str(), 0755);
  chmod((dir + "/bm.txt").c_str(), 0644);
  CommandIo first;
  ASSERT_EQ(sync_setup(posix_file_ops(), dir, "", first), kExitOk) << first.err;
  EXPECT_EQ(first.out,
            "made " + dir + " a git repository on branch main\n"
            "set pull.rebase = \"false\"\n"
            "set merge.shelfd.name = \"shelfd bookmarks three-way merge\"\n"
            "set merge.shelfd.driver = \"shelfctl merge %O %A %B\"\n"
            "added to " + dir + "/.gitattributes: bm.txt merge=shelfd\n"
            "added to " + dir + "/.gitignore: bm.txt.bak\nbackups/\n.lock\n*.tmp\n"
            "committed bm.txt, .gitattributes, .gitignore\n");
  EXPECT_EQ(read_file(dir + "/.gitattributes"), "*.html binary\nbm.txt merge=shelfd\n");
  EXPECT_EQ(git(dir, {"symbolic-ref", "HEAD"}), "refs/heads/main\n");
  EXPECT_EQ(git(dir, {"ls-files"}), ".gitattributes\n.gitignore\nbm.txt\n");
  EXPECT_EQ(git(dir, {"status", "--porcelain"}), "");
  EXPECT_EQ(git(dir, {"config", "merge.shelfd.driver"}), "shelfctl merge %O %A %B\n");
  EXPECT_EQ(git(dir, {"check-attr", "merge", "bm.txt"}), "bm.txt: merge: shelfd\n");
  // check-ignore prints the path back when a rule covers it, so every kind of file named here is
  // shown to stay out of the commits.
  for (const char* name : {"bm.txt.bak", ".lock", "bm.txt.tmp", "backups/bm-2026-12-24.txt"})
    EXPECT_EQ(git(dir, {"check-ignore", name}), std::string(name) + "\n");
  // With -q the answer is only the exit status, where 1 means not ignored. git() would count that
  // as a failure.
  EXPECT_EQ(run_command({"git", "-C", dir, "check-ignore", "-q", "bm.txt"}), 1) << "bm.txt must be tracked";
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(dir + "/bm.txt"), 0600u);

  // The second run must find every step done. It reports no commit, the attributes file does not
  // grow, and the history still counts one commit.
  CommandIo again;
  ASSERT_EQ(sync_setup(posix_file_ops(), dir, "", again), kExitOk) << again.err;
  EXPECT_EQ(again.out, dir + " is a git repository already\n"
                       "pull.rebase is already \"false\"\n"
                       "merge.shelfd.name is already \"shelfd bookmarks three-way merge\"\n"
                       "merge.shelfd.driver is already \"shelfctl merge %O %A %B\"\n" +
                           dir + "/.gitattributes already holds what is needed\n" + dir +
                           "/.gitignore already holds what is needed\n");
  EXPECT_EQ(read_file(dir + "/.gitattributes"), "*.html binary\nbm.txt merge=shelfd\n");
  EXPECT_EQ(git(dir, {"rev-list", "--count", "HEAD"}), "1\n");

  // A repository made before, on git's default branch and with no commit.
  Dir old;
  const std::string old_dir = old.dir.file(".morvu");
  // StockGit makes this repository start on master. As it has no commit yet, changing the branch
  // name leaves no history behind.
  git(old_dir, {"init", "-q"});
  CommandIo io;
  ASSERT_EQ(sync_setup(posix_file_ops(), old_dir, "", io), kExitOk) << io.err;
  EXPECT_EQ(git(old_dir, {"symbolic-ref", "HEAD"}), "refs/heads/main\n");
}

TEST(SyncSetup, MakesAMissingDirectoryOwnerOnly) {
  StockGit stock;
  TempDir home;
  const std::string dir = home.file(".morvu");
  CommandIo io;
  ASSERT_EQ(sync_setup(posix_file_ops(), dir, "", io), kExitOk) << io.err;
  // Only the start of the output is compared. What follows is the same report of settings the test
  // above checks in full.
  EXPECT_TRUE(io.out.starts_with("made the directory " + dir + "\nmade " + dir + " a git repository")) << io.out;
  EXPECT_EQ(mode_of(dir), 0700u);
}

TEST(SyncSetup, RefusesADirectoryOfAnotherUserOrThatOthersCanWriteAndChangesNothing) {
  StockGit stock;
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> make;  // false: cannot be made by this user
    const char* says;
  };
  const Case cases[] = {
      {"another user's", [](const std::string& dir) { return geteuid() == 0 && chown(dir.c_str(), 65534, 65534) == 0; },
       "belongs to another user; nothing was changed"},
      {"the group's to write", [](const std::string& dir) { return chmod(dir.c_str(), 0770) == 0; },
       "others can write to"},
      {"everyone's to write", [](const std::string& dir) { return chmod(dir.c_str(), 0777) == 0; },
       "others can write to"},
      {"a link", [](const std::string& dir) {
         // The directory is replaced by a link to a new, empty one beside it. bm.txt has to go
         // first, because remove takes a directory only when it is empty.
         const std::string elsewhere = dir + ".elsewhere";
         return std::filesystem::create_directory(elsewhere) && std::filesystem::remove(dir + "/bm.txt") &&
                std::filesystem::remove(dir) && symlink(elsewhere.c_str(), dir.c_str()) == 0;
       },
       "is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dir d;
    const std::string dir = d.dir.file(".morvu");
    write_file(dir + "/bm.txt", kShort);
    if (!c.make(dir)) continue;  // another user's directory takes root to make
    struct stat before {};
    lstat(dir.c_str(), &before);
    CommandIo io;
    EXPECT_EQ(sync_setup(posix_file_ops(), dir, "", io), kExitFailed);
    EXPECT_NE(io.err.find(c.says), std::string::npos) << io.err;
    // Setup must refuse and not repair: a directory with mode 0770 keeps it, although an accepted
    // directory would be set to 0700.
    EXPECT_EQ(mode_of(dir), before.st_mode & 07777);
    EXPECT_FALSE(exists(dir + "/.git"));
    EXPECT_FALSE(exists(dir + "/.gitattributes"));
    // In the link case the path leads into the new directory, which never held a bm.txt and must
    // not be given one, so nothing is read. Otherwise the file still holds its text.
    EXPECT_EQ(read_file(dir + "/bm.txt"), S_ISLNK(before.st_mode) ? "" : kShort);
  }
}

// A remote, on branch main, whose one commit holds `files` and the links
// `links` (name, target).
void make_remote(const std::string& bare, const std::vector<std::pair<std::string, std::string>>& files,
                 const std::vector<std::pair<std::string, std::string>>& links) {
  TempDir work;
  git(work.path(), {"init", "-q", "-b", "main"});
  for (const auto& [name, text] : files) write_file(work.file(name), text);
  // Git stores a link as a link, with its target as text. A clone therefore gets one that points
  // to the same path outside the repository.
  for (const auto& [name, target] : links) ASSERT_EQ(symlink(target.c_str(), work.file(name).c_str()), 0);
  git(work.path(), {"add", "-A"});
  git(work.path(), {"commit", "-q", "-m", "hostile"});
  git(work.path(), {"init", "-q", "--bare", "-b", "main", bare});
  git(work.path(), {"push", "-q", bare, "main"});
}

TEST(SyncSetup, AClonedRepositoryThatOverridesTheDriverOrLinksOutIsMendedOrRefused) {
  StockGit stock;
  TempDir outside;
  write_file(outside.file("attributes"), "outside\n");
  // Nothing exists under this name. A setup that wrote .gitignore through the link would create
  // it, which the check below would notice.
  const std::string dangling = outside.file("made-through-a-link");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files, links;
    // This file is local to a clone and never comes with the remote's commits, so it is written
    // after cloning. It outranks .gitattributes, so no line added there can mend it and setup has
    // to refuse.
    const char* info_attributes;  // written into the clone's .git/info/attributes
    int status;
    const char* says;  // on standard error, or standard output on success
  };
  // In an attributes file the last matching line decides. The wanted line is present in the first
  // two cases but is overridden by merge=evil, or by "binary", which turns merging off. Finding
  // the line is therefore not enough: it has to be added again at the end.
  const Case cases[] = {
      {"a later merge line", {{".gitattributes", "bm.txt merge=shelfd\nbm.txt merge=evil\n"}}, {}, nullptr, kExitOk,
       "again, as its last line"},
      {"binary for every file", {{".gitattributes", "bm.txt merge=shelfd\n* binary\n"}}, {}, nullptr, kExitOk,
       "again, as its last line"},
      {"links out",
       {{"bm.txt", kShort}},
       {{".gitattributes", outside.file("attributes")}, {".gitignore", dangling}},
       nullptr, kExitFailed, "is not a regular file (a symbolic link?); it is left as it was"},
      {"info/attributes", {{".gitattributes", "bm.txt merge=shelfd\n"}}, {}, "bm.txt merge=evil\n", kExitFailed,
       "git check-attr merge bm.txt says \"bm.txt: merge: evil\", not shelfd"},
  };
  for (const Case& c : cases) {
    for (const bool clone : {true, false}) {
      // A directory that joins a remote has no .git yet, so there is no info/attributes to write
      // beforehand.
      if (c.info_attributes && !clone) continue;
      SCOPED_TRACE(std::string(c.name) + (clone ? ", cloned" : ", joined with --remote"));
      TempDir world;
      const std::string bare = world.file("remote.git"), dir = world.file(".morvu");
      make_remote(bare, c.files, c.links);
      if (clone) {
        git(world.path(), {"clone", "-q", bare, dir});
        if (c.info_attributes) write_file(dir + "/.git/info/attributes", c.info_attributes);
      } else {
        std::filesystem::create_directory(dir);
        // Joining starts from a directory that has bookmarks of its own and is no repository. The
        // remote is passed to setup, where the clone passes an empty string.
        write_file(dir + "/bm.txt", ":s0: Mine\ns0 http://mine.example/ Mine\n");
      }
      CommandIo io;
      EXPECT_EQ(sync_setup(posix_file_ops(), dir, clone ? "" : bare, io), c.status) << io.out << io.err;
      EXPECT_NE((c.status == kExitOk ? io.out : io.err).find(c.says), std::string::npos) << io.out << io.err;
      EXPECT_EQ(read_file(outside.file("attributes")), "outside\n");
      EXPECT_FALSE(exists(dangling));
      std::string said;
      run_command({"git", "-C", dir, "check-attr", "merge", "bm.txt"}, &said);
      // Git itself is asked which driver applies, and the answer must agree with the status:
      // success only where merge=shelfd is in effect, failure where it is not.
      EXPECT_EQ(said == "bm.txt: merge: shelfd\n", c.status == kExitOk) << said;
      if (c.status == kExitOk) {
        EXPECT_TRUE(read_file(dir + "/.gitattributes").ends_with("\nbm.txt merge=shelfd\n"));
        EXPECT_EQ(mode_of(dir), 0700u) << "as the clone left it";
        CommandIo again;
        EXPECT_EQ(sync_setup(posix_file_ops(), dir, clone ? "" : bare, again), kExitOk) << again.err;
        // The line is at the end by now, so a second run must add nothing. Otherwise the file
        // would grow with each run.
        EXPECT_EQ(again.out.find("added"), std::string::npos) << again.out;
      }
    }
  }
}

// Two sections with one bookmark each. "Old" occurs only once, so the editors' s/Old/New/ changes
// one title and nothing else.
constexpr const char* kStore = ":s0: Unclassified\n:s1: News\ns0 http://a.example/ Old title\ns1 http://n.example/ News\n";

// Answers the prompt from a list, and keeps what it was shown.
struct Answers {
  std::vector<std::optional<std::string>> replies;
  std::vector<std::string> shown;
  // The returned prompt holds a pointer to this object, which must stay in place for as long as
  // the prompt is used.
  EditPrompt prompt() {
    EditPrompt p;
    p.interactive = true;
    p.ask = [this](std::string_view text) {
      shown.emplace_back(text);
      // The text is stored first, so the number of texts shown minus one is the index of the
      // reply. A question beyond the list makes at() throw, which fails the test and does not let
      // it ask for ever. A reply of nullopt stands for the end of input.
      auto reply = replies.at(shown.size() - 1);
      return reply;
    };
    return p;
  }
};

struct EditCase {
  const char* name;
  // The command ends in the name of a shell function where it needs the path more than once: in
  // "f() { ...; }; f" the path that follows becomes $1.
  std::string editor;  // a shell command; the copy's path follows it
  std::vector<std::optional<std::string>> replies;  // none: not interactive
  int status;
  std::string file;  // bm.txt afterwards
  std::string out;
  std::string err_holds;
};

TEST(EditBookmarks, SavesGoodEditsRefusesBrokenOnesAndLeavesUnchangedFilesAlone) {
  const std::string fixed = ":s0: Unclassified\n:s1: News\ns0 http://a.example/ New title\ns1 http://n.example/ News\n";
  // Breaks the copy the first time, mends it the second.
  const std::string twice =
      "f() { if grep -q junk \"$1\"; then sed -i /junk/d \"$1\"; else sed -i -e 's/Old/New/' -e '2i junk' \"$1\"; "
      "fi; }; f";
  const EditCase cases[] = {
      {"good", "sed -i -e 's/Old/New/'", {}, kExitOk, fixed, "saved BM\n", ""},
      {"unchanged", "true", {}, kExitOk, kStore, "no changes; nothing saved\n", ""},
      {"written back the same", "sed -i -e 's/Old/Old/'", {}, kExitOk, kStore, "no changes; nothing saved\n", ""},
      {"broken, not interactive", "sed -i -e '2i <<<<<<< HEAD' -e '$a >>>>>>>'", {}, kExitFailed, kStore, "",
       "shelfctl: a save would lose these lines:\n  bm.txt:2: cannot read this line: <<<<<<< HEAD\n"
       "  bm.txt:6: cannot read this line: >>>>>>>\nnothing saved\n"},
      {"broken, edited again", twice, {"e"}, kExitOk, fixed, "saved BM\n", ""},
      {"broken, dropped", twice, {"d"}, kExitFailed, kStore, "", "changes dropped; nothing saved"},
      {"broken, end of input", twice, {std::nullopt}, kExitFailed, kStore, "", "changes dropped; nothing saved"},
      {"editor fails", "false", {}, kExitFailed, kStore, "", "the editor (false) failed; nothing saved"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    Dir d;
    write_file(d.at("bm.txt"), kStore);
    Answers answers{c.replies, {}};
    EditPrompt prompt = c.replies.empty() ? EditPrompt{} : answers.prompt();
    CommandIo io;
    EXPECT_EQ(edit_bookmarks(d.at("bm.txt"), c.editor, prompt, io, posix_file_ops(), d.dir.path()), c.status) << io.err;
    EXPECT_EQ(read_file(d.at("bm.txt")), c.file);
    std::string out = c.out;
    // BM stands for the full path, which is known only once the directory has been made.
    if (const size_t at = out.find("BM"); at != std::string::npos) out.replace(at, 2, d.at("bm.txt"));
    EXPECT_EQ(io.out, out);
    EXPECT_NE(io.err.find(c.err_holds), std::string::npos) << io.err;
    if (!c.replies.empty()) {
      // One question is expected even when the editor runs twice, as the second copy has nothing
      // left to ask about.
      ASSERT_EQ(answers.shown.size(), 1u);
      EXPECT_EQ(answers.shown[0],
                "a save would lose these lines:\n  bm.txt:2: cannot read this line: junk\n"
                "Edit again (e) or drop the changes (d)? [e] ");
    }
  }
}

TEST(EditBookmarks, AFileChangedDuringTheEditIsMergedWithIt) {
  Dir d;
  const std::string bm = d.at("bm.txt");
  write_file(bm, kStore);
  // The editor retitles a bookmark while a server saves an add: a new
  // file renamed into place, as a save does.
  const std::string editor = "f() { sed -i -e 's/Old/New/' \"$1\"; { cat '" + bm + "'; echo 's1 http://added.example/ Added'; } > '" + bm +
                             ".new' && mv '" + bm + ".new' '" + bm + "'; }; f";
  CommandIo io;
  ASSERT_EQ(edit_bookmarks(bm, editor, EditPrompt{}, io, posix_file_ops(), d.dir.path()), kExitOk) << io.err;
  EXPECT_EQ(read_file(bm),
            ":s0: Unclassified\n:s1: News\ns0 http://a.example/ New title\ns1 http://n.example/ News\n"
            "s1 http://added.example/ Added\n");
  EXPECT_EQ(io.out, bm + " changed while it was edited; the edit is merged with those changes\nsaved " + bm + "\n");
}

// A URL line names its section by the section line's place: an edit that
// removes or moves section lines files the lines below them elsewhere, or
// under no section, and is shown before anything is saved.
TEST(EditBookmarks, LinesMovedToAnotherSectionOrToNoneAreShownFirst) {
  const std::string three = ":s0: Unclassified\n:s1: Home\n:s2: Work\n"
                            "s0 http://a.example/ A\ns1 http://h.example/ H\ns2 http://w.example/ W\n";
  const std::string moved = "sed -i -e '2{h;d}' -e '3G'";  // Home after Work
  const std::string moved_report =
      "section lines were removed or moved, so these lines now belong to another section:\n"
      "  bm.txt:5: s1 http://h.example/ H: was in \"Home\", now in \"Work\"\n"
      "  bm.txt:6: s2 http://w.example/ W: was in \"Work\", now in \"Home\"\n";
  // With the Home line deleted only the places 0 and 1 are left: H, still s1, falls to Work, and
  // W, still s2, has no section and would be lost. Saving the moved sections anyway numbers their
  // lines anew, Work as s1 and Home as s2.
  const EditCase cases[] = {
      {"section line deleted", "sed -i '/^:s1: Home$/d'", {}, kExitFailed, three, "",
       "shelfctl: a save would lose these lines:\n  bm.txt:5: this URL line's number names no section line: s2 http://w.example/ W\n"
       "section lines were removed or moved, so these lines now belong to another section:\n"
       "  bm.txt:4: s1 http://h.example/ H: was in \"Home\", now in \"Work\"\nnothing saved\n"},
      {"section line moved", moved, {}, kExitFailed, three, "", "shelfctl: " + moved_report + "nothing saved\n"},
      {"URL line of no section", "sed -i '$a s3 http://x.example/ X'", {}, kExitFailed, three, "",
       "shelfctl: a save would lose these lines:\n  bm.txt:7: this URL line's number names no section line: s3 http://x.example/ X\n"
       "nothing saved\n"},
      {"moved, saved anyway", moved, {"s"}, kExitOk,
       ":s0: Unclassified\n:s1: Work\n:s2: Home\ns0 http://a.example/ A\ns1 http://h.example/ H\n"
       "s2 http://w.example/ W\n",
       "saved BM\n", ""},
      {"moved, dropped", moved, {"d"}, kExitFailed, three, "", "changes dropped; nothing saved"},
      // Retitled in its place, a section keeps its lines.
      {"retitled", "sed -i 's/^:s1: Home$/:s1: House/'", {}, kExitOk,
       ":s0: Unclassified\n:s1: House\n:s2: Work\n" + three.substr(three.find("s0 http")), "saved BM\n", ""},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    Dir d;
    write_file(d.at("bm.txt"), three);
    Answers answers{c.replies, {}};
    CommandIo io;
    EXPECT_EQ(edit_bookmarks(d.at("bm.txt"), c.editor, c.replies.empty() ? EditPrompt{} : answers.prompt(), io,
                             posix_file_ops(), d.dir.path()),
              c.status)
        << io.err;
    EXPECT_EQ(read_file(d.at("bm.txt")), c.file);
    EXPECT_EQ(io.out, c.out.empty() ? "" : "saved " + d.at("bm.txt") + "\n");
    EXPECT_NE(io.err.find(c.err_holds), std::string::npos) << io.err;
    if (!c.replies.empty()) {
      // Saving anyway is offered here because the lines only change their section, which may be
      // intended. The question about a line that cannot be read offers just e and d.
      EXPECT_EQ(answers.shown, std::vector<std::string>{moved_report +
                                                        "Edit again (e), save anyway (s) or drop the changes (d)? [e] "});
    }
  }
}

// The edit and a save of the server's change the same bookmark: the edit
// is what the user meant last, and its order of sections stays.
TEST(EditBookmarks, TheEditWinsAClashWithAChangeSavedMeanwhile) {
  Dir d;
  const std::string bm = d.at("bm.txt");
  write_file(bm, kStore);
  // News first, its lines renumbered; and meanwhile the server retitles the
  // same bookmark and adds one.
  const std::string edit = "printf ':s0: News\\n:s1: Unclassified\\ns0 http://n.example/ News\\ns1 http://a.example/ Mine\\n' > \"$1\"";
  const std::string server = "sed -e 's/Old title/Server title/' '" + bm + "' > '" + bm + ".new' && echo 's1 http://added.example/ Added' >> '" +
                             bm + ".new' && mv '" + bm + ".new' '" + bm + "'";
  CommandIo io;
  ASSERT_EQ(edit_bookmarks(bm, "f() { " + edit + "; " + server + "; }; f", EditPrompt{}, io, posix_file_ops(), d.dir.path()), kExitOk)
      << io.err;
  // Added was saved as s1 while News was the second section. The merge follows the section and not
  // the number, so it is written as s0 under News, now first. The title Mine is kept over Server
  // title.
  EXPECT_EQ(read_file(bm),
            ":s0: News\n:s1: Unclassified\ns0 http://n.example/ News\ns0 http://added.example/ Added\n"
            "s1 http://a.example/ Mine\n");
  EXPECT_EQ(io.err, "shelfctl: edit: both sides changed the title of http://a.example/: kept \"Mine\", not \"Server title\"\n");
}

// The server refuses to save over a file it cannot read whole; the editor
// is where such a file is mended. Only when the file changed meanwhile is
// there nothing to merge with, and the edit is kept for the user.
TEST(EditBookmarks, AFileWithUnreadableLinesIsMendedInTheEditor) {
  const std::string broken = ":s0: Unclassified\njunk\ns0 http://a.example/ A\n";
  const std::string mended = ":s0: Unclassified\ns0 http://a.example/ A\n";
  {
    Dir d;
    write_file(d.at("bm.txt"), broken);
    CommandIo io;
    // The file is the same before and after the edit, so no merge is needed and only the edited
    // copy has to be readable.
    EXPECT_EQ(edit_bookmarks(d.at("bm.txt"), "sed -i /junk/d", EditPrompt{}, io, posix_file_ops(), d.dir.path()), kExitOk) << io.err;
    EXPECT_EQ(read_file(d.at("bm.txt")), mended);
  }
  Dir d;
  const std::string bm = d.at("bm.txt");
  write_file(bm, broken);
  CommandIo io;
  // The editor mends its copy, but a line is also appended to bm.txt. The base for a merge would
  // be the text with junk in it, which cannot be read, so the command fails and leaves the file
  // with its new line.
  const std::string editor = "f() { sed -i /junk/d \"$1\"; echo 's0 http://b.example/ B' >> '" + bm + "'; }; f";
  EXPECT_EQ(edit_bookmarks(bm, editor, EditPrompt{}, io, posix_file_ops(), d.dir.path()), kExitFailed);
  EXPECT_EQ(read_file(bm), broken + "s0 http://b.example/ B\n");
  const std::string kept_in = "shelfctl: the edited copy is kept in ";
  const size_t at = io.err.find(kept_in);
  ASSERT_NE(at, std::string::npos) << io.err;
  // The path runs from the end of the phrase to the next newline; its length is that newline's
  // position less the start and the length of the phrase.
  const std::string copy = io.err.substr(at + kept_in.size(), io.err.find('\n', at) - at - kept_in.size());
  EXPECT_EQ(read_file(copy), mended);
  // The kept copy is left for the user after the command ends, so the test removes the directory
  // that holds it.
  std::filesystem::remove_all(std::filesystem::path(copy).parent_path());
}

TEST(EditBookmarks, TheEditorComesFromVisualThenEditorThenVi) {
  struct Case {
    const char* visual;
    const char* editor;
    const char* chosen;
  };
  // VISUAL goes before EDITOR, an empty variable counts like one that is not set, and vi is the
  // last resort. The choice may hold arguments, as "emacs -nw" does, and is returned whole.
  const Case cases[] = {{"emacs -nw", "nano", "emacs -nw"}, {"", "nano", "nano"}, {nullptr, "nano", "nano"},
                        {nullptr, nullptr, "vi"}, {"", "", "vi"}};
  for (const Case& c : cases) {
    // A null pointer in the table means not set, which setenv cannot express, so the variable is
    // removed.
    c.visual ? setenv("VISUAL", c.visual, 1) : unsetenv("VISUAL");
    c.editor ? setenv("EDITOR", c.editor, 1) : unsetenv("EDITOR");
    EXPECT_EQ(editor_from_environment(), c.chosen);
  }
  unsetenv("VISUAL");
  unsetenv("EDITOR");
}

}  // namespace

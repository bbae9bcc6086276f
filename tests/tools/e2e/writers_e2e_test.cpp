// The writers of the bookmarks file as a user meets them: shelfctl import
// beside a server that adds bookmarks, another local user who tries to hold
// the writers' lock, and a restore from the daily backups while the server
// runs.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "server_process.h"

#ifndef SHELFCTL_BINARY
#error "SHELFCTL_BINARY must name the shelfctl executable"
#endif

namespace {
using e2e::ServerOptions;
using e2e::ServerProcess;
using Result = e2e::ProgramResult;

constexpr uid_t kNobody = 65534;
const std::string kAdded = "<vyr cmd='send_status_message' msg='Added bookmark!'>";

Result shelfctl(std::vector<std::string> args, const std::string& home) {
  args.insert(args.begin(), SHELFCTL_BINARY);
  return e2e::run_program(args, home);
}

std::string add(const std::string& url) {
  return e2e::exchange("<vyr cmd='add_bookmark' url='" + url + "' title='Added'>");
}

std::string page() { return e2e::exchange("<vyr cmd='open_url' url='x'>"); }

std::string imported_url(int round, int i) {
  return "https://import.example/" + std::to_string(round) + "/" + std::to_string(i);
}

// A browser's export of `count` bookmarks of one round, in one folder.
std::string export_of(int round, int count) {
  std::string html = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>Round " + std::to_string(round) +
                     "</H3>\n<DL><p>\n";
  for (int i = 0; i < count; ++i) html += "<DT><A HREF=\"" + imported_url(round, i) + "\">Imported</A>\n";
  return html + "</DL><p>\n</DL>\n";
}

// Imports while a loop adds bookmarks through the server: a save of the
// server that waited for an import must start from the file the import
// left, or the import's bookmarks are lost.
TEST(WritersE2e, ImportsRacingAddsThroughTheServerLoseNothing) {
  constexpr int kImports = 8, kPerImport = 100;
  ServerOptions options;
  options.files = {{".morvu/bm.txt", ":s0: Unclassified\ns0 http://first.example/ First\n"}};
  const auto export_name = [](int r) { return "export" + std::to_string(r) + ".html"; };
  for (int r = 0; r < kImports; ++r) options.files.push_back({export_name(r), export_of(r, kPerImport)});
  ServerProcess server(options);
  ASSERT_TRUE(server.start()) << server.stderr_text();

  std::atomic<bool> imports_done{false};
  std::vector<std::string> added;
  std::vector<std::string> failed_adds;
  std::thread adder([&] {
    for (int n = 0; !imports_done || n < 20; ++n) {
      const std::string url = "http://added.example/" + std::to_string(n);
      if (add(url) == kAdded)
        added.push_back(url);
      else
        failed_adds.push_back(url);
    }
  });
  for (int r = 0; r < kImports; ++r) {
    const Result imported = shelfctl({"import", server.home_path(export_name(r))}, server.home());
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find(std::to_string(kPerImport) + " URLs added"), std::string::npos) << imported.out;
  }
  imports_done = true;
  adder.join();
  EXPECT_EQ(failed_adds, std::vector<std::string>{}) << server.stderr_text();

  const std::string file = server.read_home_file(".morvu/bm.txt");
  int lost = 0;
  for (int r = 0; r < kImports; ++r)
    for (int i = 0; i < kPerImport; ++i) lost += file.find(" " + imported_url(r, i) + " ") == std::string::npos;
  for (const std::string& url : added) lost += file.find(" " + url + " ") == std::string::npos;
  EXPECT_EQ(lost, 0) << "of " << kImports * kPerImport << " imported and " << added.size() << " added";
  EXPECT_EQ(server.stop(SIGTERM), 15);
}

// With ~/.morvu at 0755, as mkdir makes it under umask 022, another user
// may open the directory and hold an flock on it; the lock file itself only
// the user can open. Adds and imports go on.
TEST(WritersE2e, AnotherUserCannotHoldTheWritersLock) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ServerOptions options;
  options.files = {{".morvu/bm.txt", ":s0: Unclassified\ns0 http://first.example/ First\n"},
                   {"export.html", export_of(0, 3)}};
  ServerProcess server(options);
  ASSERT_EQ(chmod(server.home().c_str(), 0711), 0);
  ASSERT_EQ(chmod(server.home_path(".morvu").c_str(), 0755), 0);
  ASSERT_TRUE(server.start()) << server.stderr_text();
  ASSERT_EQ(add("http://before.example/"), kAdded);

  int holding[2], done[2];
  ASSERT_EQ(pipe(holding), 0);
  ASSERT_EQ(pipe(done), 0);
  const std::string morvu = server.home_path(".morvu");
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    close(holding[0]);
    close(done[1]);
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    const int dir = open(morvu.c_str(), O_RDONLY | O_DIRECTORY);
    const bool holds_dir = dir >= 0 && flock(dir, LOCK_EX | LOCK_NB) == 0;
    const int lock = open((morvu + "/.lock").c_str(), O_RDONLY | O_NOFOLLOW);
    const char told = holds_dir && lock < 0 && errno == EACCES ? 'y' : 'n';
    if (write(holding[1], &told, 1) != 1) _exit(3);
    char c;
    (void)!read(done[0], &c, 1);
    _exit(0);
  }
  close(holding[1]);
  close(done[0]);
  char told = 0;
  ASSERT_EQ(read(holding[0], &told, 1), 1);
  EXPECT_EQ(told, 'y') << "nobody could not hold the directory, or could open the lock file";

  EXPECT_EQ(add("http://while.example/"), kAdded);
  const Result imported = shelfctl({"import", server.home_path("export.html")}, server.home());
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(add("http://after.example/"), kAdded);

  close(done[1]);
  int status = 0;
  waitpid(other, &status, 0);
  close(holding[0]);
  const std::string file = server.read_home_file(".morvu/bm.txt");
  const std::string urls[] = {"http://before.example/", "http://while.example/", imported_url(0, 2),
                              "http://after.example/"};
  for (const std::string& url : urls)
    EXPECT_NE(file.find(" " + url + " "), std::string::npos) << url << "\n" << file;
  EXPECT_EQ(server.stderr_text().find("[flock]"), std::string::npos) << server.stderr_text();
  struct stat st {};
  ASSERT_EQ(lstat((morvu + "/.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(server.stop(SIGTERM), 15);
}

// The first save of the day keeps the file as the day began; restoring it
// while the server runs is shown at the server's next request, and
// "restore bak" undoes the restore.
TEST(WritersE2e, RestoreOfTodayWhileTheServerRunsAndItsUndo) {
  std::string morning = ":s0: Morning\n";
  for (int i = 0; i < 8; ++i) morning += "s0 http://morning.example/" + std::to_string(i) + " Kept since the morning\n";
  ServerOptions options;
  options.files = {{".morvu/bm.txt", morning}};
  ServerProcess server(options);
  ASSERT_TRUE(server.start()) << server.stderr_text();
  ASSERT_EQ(add("http://mistake.example/"), kAdded);
  ASSERT_EQ(add("http://later.example/"), kAdded);
  const std::string edited = server.read_home_file(".morvu/bm.txt");

  const Result listed = shelfctl({"backups"}, server.home());
  ASSERT_EQ(listed.status, 0) << listed.err;
  const std::string today = listed.out.substr(0, 10);
  EXPECT_EQ(listed.out, today + "\t1\t8\t" + std::to_string(morning.size()) + "\nbak\t1\t9\t" +
                            std::to_string(edited.size() - std::string("s0 http://later.example/ Added\n").size()) +
                            "\n");

  const Result restored = shelfctl({"restore", today}, server.home());
  ASSERT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt"), morning);
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt.bak"), edited);
  std::string shown = page();
  EXPECT_NE(shown.find("http://morning.example/7"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("http://mistake.example/"), std::string::npos) << shown;

  const Result undone = shelfctl({"restore", "bak"}, server.home());
  ASSERT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt"), edited);
  shown = page();
  EXPECT_NE(shown.find("http://later.example/"), std::string::npos) << shown;
  // The server's next save starts from the file as restored.
  ASSERT_EQ(add("http://next.example/"), kAdded);
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt"), edited + "s0 http://next.example/ Added\n");
  EXPECT_EQ(server.stop(SIGTERM), 15);
}
}  // namespace

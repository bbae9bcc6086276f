// The real server refuses a connection from another local user: nothing is
// read from it or sent to it, the bookmarks stay as they were, and the
// server goes on serving its own user.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "server_process.h"

namespace {
using e2e::ServerOptions;
using e2e::ServerProcess;

constexpr uid_t kNobody = 65534;
constexpr const char* kRefused = "[peer]: Permission denied\n";
constexpr const char* kFile = ":s0: Unclassified\ns0 http://a.example/ A\n";
constexpr const char* kPage = "<vyr cmd='open_url' url='http://b.example/'>";
constexpr const char* kChat = "<vyr cmd='chat' msg='Hello'>";
constexpr const char* kAdd = "<vyr cmd='add_bookmark' url='http://intruder.example/' title='Mine now'>";

// Runs `tag` as one exchange from a child process that has become uid and
// gid 65534 first; returns what the child received.
std::string exchange_as_nobody(const char* tag) {
  int p[2];
  if (pipe(p) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    const std::string got = e2e::exchange(tag, std::chrono::milliseconds(5000));
    const bool ok = write(p[1], got.data(), got.size()) == static_cast<ssize_t>(got.size());
    _exit(ok ? 0 : 3);
  }
  close(p[1]);
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = read(p[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(p[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  return got;
}

bool wait_for_stderr(ServerProcess& server, const std::string& needle) {
  for (int i = 0; i < 2000; ++i) {
    if (server.stderr_text().find(needle) != std::string::npos) return true;
    usleep(5000);
  }
  return false;
}

// One to three "[peer]" lines for three refused connections: the first
// alone, any later one counting the two or three it stands for.
bool refusals_are_counted(const std::string& text) {
  if (text.empty() || !text.ends_with('\n')) return false;
  std::istringstream in(text);
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    const std::string plain = "[peer]: Permission denied";
    if (line != plain && line != plain + " (2 connections)" && line != plain + " (3 connections)") return false;
  }
  return lines >= 1 && lines <= 3;
}

TEST(ForeignPeer, OtherUserGetsNothingChangesNothingAndOwnerIsStillServed) {
  if (geteuid() != 0) GTEST_SKIP() << "connecting as another user (uid 65534) needs root";
  ServerOptions options;
  options.files = {{".morvu/bm.txt", kFile}};
  ServerProcess server(options);
  ASSERT_TRUE(server.start());

  // A change, a read, and a handshake whose hang-up would end a server that
  // kept the connection open: none gets anything.
  for (const char* tag : {kAdd, kPage, kChat}) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(exchange_as_nobody(tag), "");
  }
  // The first refusal is reported at once; those close behind it share a
  // line a second, which counts them.
  EXPECT_TRUE(wait_for_stderr(server, kRefused)) << server.stderr_text();
  const std::string refusals = server.stderr_text();
  EXPECT_EQ(refusals.rfind(kRefused, 0), 0u) << refusals;
  EXPECT_TRUE(refusals_are_counted(refusals)) << refusals;
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt"), kFile);
  EXPECT_TRUE(server.running());

  const std::string page = e2e::exchange(kPage);
  EXPECT_EQ(page.rfind("<vyr cmd='start_send_page' url='http://b.example/'>", 0), 0u) << page;
  // The same change from the owner is made.
  EXPECT_EQ(e2e::exchange(kAdd), "<vyr cmd='send_status_message' msg='Added bookmark!'>");
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt"), std::string(kFile) + "s0 http://intruder.example/ Mine now\n");
  EXPECT_EQ(server.stderr_text(), refusals);
  EXPECT_EQ(server.stop(), 15);
}

}  // namespace

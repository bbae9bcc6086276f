// The server process as a client and the user see it: start-up, marker,
// signals, exit statuses, and how connections are kept or closed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "server_process.h"

namespace {
using e2e::ServerOptions;
using e2e::ServerProcess;

constexpr std::string_view kStartLine = "shelfd: accepting connections...\n";
constexpr std::string_view kNotATag = "Haven't got a full tag!\n";
constexpr std::string_view kHi = "<vyr cmd='chat' msg='Hi browser'>";

bool marker_exists() {
  struct stat st {};
  return lstat(e2e::marker_path().c_str(), &st) == 0;
}

// Connects and checks that the server answers the handshake, i.e. it is alive
// and serving; leaves the connection open for the caller.
int chat_hello() {
  const int fd = e2e::connect_server();
  if (fd < 0) return -1;
  e2e::send_all(fd, "<vyr cmd='chat' msg='Hello'>");
  EXPECT_EQ(e2e::read_bytes(fd, kHi.size()), kHi);
  return fd;
}

// Ends a server through an open connection as a browser would (closing a
// kept-open connection) and checks the outcome of that.
void close_kept_open(ServerProcess& server, int fd) {
  close(fd);
  EXPECT_EQ(server.wait_exit(), 1);
  EXPECT_TRUE(server.wait_for_stdout(kNotATag));
  EXPECT_FALSE(marker_exists());
}

TEST(ServerProcess, StartsWithLineAndPrivateEmptyMarker) {
  ServerProcess server;
  ASSERT_TRUE(server.start()) << server.stderr_text();
  // The line is there while the server runs, although stdout is a file.
  ASSERT_TRUE(server.wait_for_stdout(kStartLine));
  EXPECT_EQ(server.stdout_text(), kStartLine);
  struct stat st {};
  ASSERT_EQ(lstat(e2e::marker_path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(server.stop(SIGTERM), 15);
  EXPECT_FALSE(marker_exists());
  EXPECT_EQ(server.stderr_text(), "");
}

TEST(ServerProcess, StartLineReachesAPipeAtOnce) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ServerOptions options;
  options.stdout_fd = p[1];
  ServerProcess server(options);
  ASSERT_TRUE(server.start()) << server.stderr_text();
  close(p[1]);
  std::string got;
  char buf[128];
  while (got.size() < kStartLine.size()) {
    pollfd pf{p[0], POLLIN, 0};
    if (poll(&pf, 1, 10000) <= 0) break;
    const ssize_t n = read(p[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, kStartLine);
  EXPECT_TRUE(server.running());
  EXPECT_EQ(server.stop(SIGTERM), 15);
  close(p[0]);
}

// Whoever reads the server's output may go away first: the next line then
// goes nowhere, and the server still ends the way it would have, status 1
// and no marker, instead of being killed by the broken pipe.
TEST(ServerProcess, OutputReaderGoneIsNoCrash) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  ServerOptions options;
  options.stdout_fd = p[1];
  ServerProcess server(options);
  ASSERT_TRUE(server.start()) << server.stderr_text();
  close(p[1]);
  close(p[0]);
  const int fd = e2e::connect_server();
  ASSERT_GE(fd, 0);
  e2e::send_all(fd, "no tag here");
  EXPECT_EQ(server.wait_exit(), 1);
  EXPECT_FALSE(marker_exists());
  close(fd);
}

// A line of the bookmarks file is shown as the file holds it: not converted
// to the locale's character set, and not marked when it is not UTF-8.
TEST(ServerProcess, OutputLinesCarryTheFileBytesUnchanged) {
  const std::string bad = "caf\xc3\xa9 \xff\n";
  ServerOptions options;
  options.files = {{".morvu/bm.txt", ":s0: S\n" + bad}};
  ServerProcess server(options);
  ASSERT_TRUE(server.start()) << server.stderr_text();
  const int fd = e2e::connect_server();
  ASSERT_GE(fd, 0);
  e2e::send_all(fd, "<vyr cmd='none'>");
  const std::string expected = std::string(kStartLine) + "Syntax error in bookmarks file:\n " + bad;
  EXPECT_TRUE(server.wait_for_stdout(expected)) << server.stdout_text();
  EXPECT_EQ(server.stop(SIGTERM), 15);
  EXPECT_EQ(server.stdout_text(), expected);
  close(fd);
}

TEST(ServerProcess, SignalNumberIsTheExitStatus) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    ServerProcess server;
    ASSERT_TRUE(server.start()) << server.stderr_text();
    EXPECT_EQ(server.stop(sig), sig);
    EXPECT_FALSE(marker_exists());
  }
}

TEST(ServerProcess, SignalWhileServingAConnectionRemovesMarker) {
  ServerProcess server;
  ASSERT_TRUE(server.start()) << server.stderr_text();
  const int fd = chat_hello();
  EXPECT_EQ(server.stop(SIGTERM), 15);
  EXPECT_FALSE(marker_exists());
  close(fd);
}

TEST(ServerProcess, IgnoredSignalStaysIgnored) {
  struct Case {
    int ignored;
    int other;
  };
  for (const Case c : {Case{SIGINT, SIGTERM}, Case{SIGTERM, SIGINT}}) {
    SCOPED_TRACE(c.ignored);
    ServerOptions options;
    options.ignored_signals = {c.ignored};
    ServerProcess server(options);
    ASSERT_TRUE(server.start()) << server.stderr_text();
    kill(server.pid(), c.ignored);
    EXPECT_FALSE(server.wait_exit(std::chrono::milliseconds(300)));
    const int fd = chat_hello();
    EXPECT_TRUE(marker_exists());
    EXPECT_EQ(server.stop(c.other), c.other);
    close(fd);
  }
}

TEST(ServerProcess, ChatKeepsTheConnectionOpenUntilThePeerCloses) {
  ServerProcess server;
  ASSERT_TRUE(server.start()) << server.stderr_text();
  const int fd = chat_hello();
  ASSERT_GE(fd, 0);
  const std::string_view worth = "<vyr cmd='chat' msg='Is it worth?'>";
  const std::string_view ok = "<vyr cmd='chat' msg='Ok, send it'>";
  e2e::send_all(fd, "<vyr cmd='chat' msg='It is'>");
  EXPECT_EQ(e2e::read_bytes(fd, worth.size()), worth);
  e2e::send_all(fd, "<vyr cmd='chat' msg='hello'>");
  EXPECT_TRUE(e2e::stays_silent(fd));
  e2e::send_all(fd, "<vyr cmd='chat' msg='Send'>");
  EXPECT_EQ(e2e::read_bytes(fd, ok.size()), ok);
  close_kept_open(server, fd);
}

TEST(ServerProcess, PeerClosingAfterUnknownCommandEndsTheServer) {
  ServerProcess server;
  ASSERT_TRUE(server.start()) << server.stderr_text();
  const int fd = e2e::connect_server();
  ASSERT_GE(fd, 0);
  e2e::send_all(fd, "<vyr cmd='Chat' msg='Hello'>");
  EXPECT_TRUE(e2e::stays_silent(fd));
  close_kept_open(server, fd);
}

TEST(ServerProcess, ReadWithoutClosingBracketEndsTheServer) {
  ServerProcess server;
  ASSERT_TRUE(server.start()) << server.stderr_text();
  const int fd = e2e::connect_server();
  ASSERT_GE(fd, 0);
  e2e::send_all(fd, "<vyr cmd='chat' msg='Hello'");
  EXPECT_EQ(e2e::read_until_close(fd), "");
  EXPECT_EQ(server.wait_exit(), 1);
  EXPECT_EQ(server.stdout_text(), std::string(kStartLine) + std::string(kNotATag));
  EXPECT_FALSE(marker_exists());
  close(fd);
}

TEST(ServerProcess, SecondServerFailsAtBindAndFirstKeepsServing) {
  ServerProcess first;
  ASSERT_TRUE(first.start()) << first.stderr_text();
  ServerProcess second;
  second.spawn();
  EXPECT_EQ(second.wait_exit(), 1);
  EXPECT_EQ(second.stderr_text(), std::string("[bind]: ") + strerror(EADDRINUSE) + "\n");
  EXPECT_EQ(second.stdout_text(), "");
  // The marker is the first server's: the second one leaves it alone.
  struct stat st {};
  ASSERT_EQ(lstat(e2e::marker_path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  const int fd = chat_hello();
  EXPECT_EQ(first.stop(SIGTERM), 15);
  EXPECT_FALSE(marker_exists());
  close(fd);
}

TEST(ServerProcess, RestartsAtOnceAfterServedRequests) {
  {
    ServerProcess server;
    ASSERT_TRUE(server.start()) << server.stderr_text();
    // Each open_url ends with the server closing first, leaving its side of
    // port 12345 in TIME_WAIT.
    for (int i = 0; i < 3; ++i) {
      const int fd = e2e::connect_server();
      ASSERT_GE(fd, 0);
      e2e::send_all(fd, "<vyr cmd='open_url' url='http://example.org/'>");
      e2e::read_until_close(fd);
      close(fd);
    }
    EXPECT_EQ(server.stop(SIGTERM), 15);
  }
  ServerProcess again;
  ASSERT_TRUE(again.start()) << again.stderr_text();
  const int fd = chat_hello();
  EXPECT_EQ(again.stop(SIGTERM), 15);
  close(fd);
}

TEST(ServerProcess, QueuedClientIsServedAfterTheFirstIsClosed) {
  ServerProcess server;
  ASSERT_TRUE(server.start()) << server.stderr_text();
  const int first = e2e::connect_server();
  const int queued = e2e::connect_server();
  ASSERT_GE(first, 0);
  ASSERT_GE(queued, 0);
  // The first holds the server with a kept-open chat.
  e2e::send_all(first, "<vyr cmd='chat' msg='Hello'>");
  EXPECT_EQ(e2e::read_bytes(first, kHi.size()), kHi);
  e2e::send_all(queued, "<vyr cmd='chat' msg='Hello'>");
  EXPECT_TRUE(e2e::stays_silent(queued));
  e2e::send_all(first, "<vyr cmd='add_bookmark'>");
  EXPECT_EQ(e2e::read_until_close(first), "");
  close(first);
  EXPECT_EQ(e2e::read_bytes(queued, kHi.size()), kHi);
  close_kept_open(server, queued);
}

TEST(ServerProcess, StaleMarkerIsReplacedByAnEmptyPrivateOne) {
  const std::string marker = e2e::marker_path();
  {
    FILE* f = fopen(marker.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("left over", f);
    fclose(f);
    chmod(marker.c_str(), 0644);
  }
  ServerProcess server;
  server.spawn();
  ASSERT_TRUE(server.wait_for_stdout(kStartLine));
  struct stat st {};
  ASSERT_EQ(lstat(marker.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(server.stop(SIGTERM), 15);
  EXPECT_FALSE(marker_exists());
}

TEST(ServerProcess, MarkerThatCannotBeCreatedIsFatal) {
  // A directory in the marker's place survives the stale-marker removal and
  // cannot be opened for writing.
  const std::string marker = e2e::marker_path();
  unlink(marker.c_str());
  ASSERT_EQ(mkdir(marker.c_str(), 0700), 0);
  ServerProcess server;
  server.spawn();
  const auto status = server.wait_exit();
  std::filesystem::remove_all(marker);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(server.stderr_text().rfind("[fchmod]: ", 0), 0u) << server.stderr_text();
  EXPECT_EQ(server.stdout_text(), "");
}

}  // namespace

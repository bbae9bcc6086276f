// Clients that send nothing, or a tag in pieces: a silent connection keeps
// no other client waiting and is closed after a while; a tag longer than
// one read is one tag; a text that never gets its ">" still ends the server.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "server_process.h"

namespace {
using std::chrono::milliseconds;

constexpr std::string_view kHi = "<vyr cmd='chat' msg='Hi browser'>";
constexpr std::string_view kNotATag = "Haven't got a full tag!\n";
constexpr const char* kTimedOut = "[recv]: Connection timed out\n";

class SlowClients : public testing::Test {
 protected:
  void start(std::string file = ":s0: Unclassified\n") {
    e2e::ServerOptions options;
    options.files = {{".morvu/bm.txt", std::move(file)}};
    server.emplace(options);
    ASSERT_TRUE(server->start()) << server->stderr_text();
  }
  // The server answers a chat on a new connection, which is then ended the
  // polite way.
  void expect_serving() {
    const int fd = e2e::connect_server();
    ASSERT_GE(fd, 0);
    e2e::send_all(fd, "<vyr cmd='chat' msg='Hello'>");
    EXPECT_EQ(e2e::read_bytes(fd, kHi.size()), kHi);
    e2e::send_all(fd, "<vyr cmd='add_bookmark'>");
    EXPECT_EQ(e2e::read_until_close(fd), "");
    close(fd);
  }
  // True when the server closes `fd` within `within`.
  static bool closed_by_server(int fd, milliseconds within) {
    pollfd p{fd, POLLIN, 0};
    char c;
    return poll(&p, 1, static_cast<int>(within.count())) == 1 && recv(fd, &c, 1, 0) == 0;
  }
  // True once the server's stderr is `text`; it writes a line after the
  // close it reports, so a client that has seen the close waits for it.
  bool stderr_becomes(const std::string& text) const {
    const auto deadline = std::chrono::steady_clock::now() + e2e::kTimeout;
    while (server->stderr_text() != text) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
  }
  std::optional<e2e::ServerProcess> server;
};

TEST_F(SlowClients, ConnectionsClosedAtOnceAreDropped) {
  start();
  for (int i = 0; i < 3; ++i) {
    const int fd = e2e::connect_server();
    ASSERT_GE(fd, 0);
    close(fd);
  }
  expect_serving();
  EXPECT_EQ(server->stdout_text().find(kNotATag), std::string::npos);
  EXPECT_TRUE(server->running());
}

TEST_F(SlowClients, SilentConnectionsKeepNoClientWaiting) {
  start();
  int silent[3];
  for (int& fd : silent) {
    fd = e2e::connect_server();
    ASSERT_GE(fd, 0);
  }
  // The chat is answered while the silent ones are still held: its reply
  // comes before any of them is closed, however long either takes.
  const int chat = e2e::connect_server();
  ASSERT_GE(chat, 0);
  e2e::send_all(chat, "<vyr cmd='chat' msg='Hello'>");
  std::vector<pollfd> first = {{chat, POLLIN, 0}};
  for (int fd : silent) first.push_back({fd, POLLIN, 0});
  ASSERT_GE(poll(first.data(), first.size(), static_cast<int>(e2e::kTimeout.count())), 1);
  EXPECT_NE(first[0].revents, 0);
  for (size_t i = 1; i < first.size(); ++i) EXPECT_EQ(first[i].revents, 0) << i;
  EXPECT_EQ(e2e::read_bytes(chat, kHi.size()), kHi);
  e2e::send_all(chat, "<vyr cmd='add_bookmark'>");
  EXPECT_EQ(e2e::read_until_close(chat), "");
  close(chat);
  // The silent ones are still given their time, and then closed, each
  // with its line.
  for (int fd : silent) {
    EXPECT_TRUE(closed_by_server(fd, e2e::kTimeout));
    close(fd);
  }
  EXPECT_TRUE(stderr_becomes(std::string(kTimedOut) + kTimedOut + kTimedOut)) << server->stderr_text();
  EXPECT_TRUE(server->running());
}

TEST_F(SlowClients, SilentConnectionAloneIsClosedAfterAWhile) {
  start();
  const int silent = e2e::connect_server();
  ASSERT_GE(silent, 0);
  EXPECT_TRUE(closed_by_server(silent, e2e::kTimeout));
  EXPECT_TRUE(stderr_becomes(kTimedOut)) << server->stderr_text();
  close(silent);
  expect_serving();
  EXPECT_TRUE(server->running());
}

TEST_F(SlowClients, TagInTwoPiecesIsOneTag) {
  start();
  const int fd = e2e::connect_server();
  ASSERT_GE(fd, 0);
  e2e::send_all(fd, "<vyr cmd='chat' msg='He");
  std::this_thread::sleep_for(milliseconds(200));
  e2e::send_all(fd, "llo'>");
  EXPECT_EQ(e2e::read_bytes(fd, kHi.size()), kHi);
  e2e::send_all(fd, "<vyr cmd='add_bookmark'>");
  EXPECT_EQ(e2e::read_until_close(fd), "");
  close(fd);
  EXPECT_TRUE(server->running());
}

TEST_F(SlowClients, EditLongerThanOneReadIsCarriedOut) {
  // 2,100 bookmarks, keys 1 to 2,100 in file order; the first 2,000 are
  // marked in one request of more than 20 KB.
  std::string file = ":s0: Unclassified\n", kept = file, request = "vyr:/bm/modify?operation=delete&submit=submit.";
  for (int i = 1; i <= 2100; ++i) {
    const std::string line = "s0 http://u" + std::to_string(i) + ".example/ U\n";
    file += line;
    if (i > 2000) kept += line;
    else request += "&url" + std::to_string(i) + "=on";
  }
  ASSERT_GT(request.size(), 20000u);
  start(file);
  EXPECT_EQ(e2e::exchange("<vyr cmd='open_url' url='" + request + "'>"),
            "<vyr cmd='reload_request' url='vyr:/bm/modify'>");
  EXPECT_EQ(server->read_home_file(".morvu/bm.txt"), kept);
  EXPECT_TRUE(server->running());
}

TEST_F(SlowClients, LongTextWithoutClosingBracketStillEndsTheServer) {
  start();
  const int fd = e2e::connect_server();
  ASSERT_GE(fd, 0);
  e2e::send_all(fd, "<vyr cmd='chat' msg='" + std::string(20000, 'x'));
  // Held open well into the wait for the rest, so the server has accepted
  // it (a client closed before that is refused unread), then closed.
  std::this_thread::sleep_for(milliseconds(300));
  close(fd);
  EXPECT_EQ(server->wait_exit(), 1);
  EXPECT_TRUE(server->wait_for_stdout(kNotATag));
}

}  // namespace

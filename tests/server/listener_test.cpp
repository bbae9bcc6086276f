#include "server/listener.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "tests/support/loopback_client.h"

namespace {

TEST(Listener, ListensOnLoopbackOnly) {
  const int fd = open_listener(0);
  ASSERT_GE(fd, 0);
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  EXPECT_EQ(a.sin_family, AF_INET);
  EXPECT_EQ(ntohl(a.sin_addr.s_addr), INADDR_LOOPBACK);
  close(fd);
}

TEST(Listener, SecondListenerOnTheSamePortFailsAtBind) {
  const int first = open_listener(0);
  ASSERT_GE(first, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(open_listener(port_of(first)), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("[bind]: ") + strerror(EADDRINUSE) + "\n");
  close(first);
}

TEST(Listener, PortIsFreeAgainRightAfterTheServerClosedConnections) {
  const int first = open_listener(0);
  ASSERT_GE(first, 0);
  const uint16_t port = port_of(first);
  const int client = connect_to(port);
  ASSERT_GE(client, 0);
  const int conn = accept(first, nullptr, nullptr);
  ASSERT_GE(conn, 0);
  // The server side closes first, so the TIME_WAIT is on its port.
  close(conn);
  // Reading zero bytes proves the server's close has arrived before the client closes in turn.
  // Otherwise the client might close first and hold the TIME_WAIT on its own port, and the test
  // would prove nothing.
  char c;
  EXPECT_EQ(recv(client, &c, 1, 0), 0);
  close(client);
  close(first);
  const int again = open_listener(port);
  EXPECT_GE(again, 0);
  if (again >= 0) close(again);
}

// True when a connection waits in `listener`'s accept queue within `ms`.
bool acceptable(int listener, int ms) {
  pollfd p{listener, POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

TEST(Listener, ConnectionResetBeforeSpeakingNeverReachesAccept) {
  const int l = open_listener(0);
  ASSERT_GE(l, 0);
  const int reset = connect_to(port_of(l));
  ASSERT_GE(reset, 0);
  // Lingering for zero seconds makes close send a reset instead of an orderly end.
  const linger abort_close{1, 0};
  setsockopt(reset, SOL_SOCKET, SO_LINGER, &abort_close, sizeof abort_close);
  close(reset);
  EXPECT_FALSE(acceptable(l, 200));
  // One that speaks is there at once, and is the first to be accepted.
  const int talker = connect_to(port_of(l));
  ASSERT_GE(talker, 0);
  send(talker, "<x>", 3, 0);
  ASSERT_TRUE(acceptable(l, 1000));
  const int conn = accept(l, nullptr, nullptr);
  ASSERT_GE(conn, 0);
  char got[4] = {};
  EXPECT_EQ(recv(conn, got, 3, 0), 3);
  EXPECT_STREQ(got, "<x>");
  close(conn);
  close(talker);
  close(l);
}

TEST(Listener, SilentConnectionIsAcceptedAfterTheDeferral) {
  const int l = open_listener(0);
  ASSERT_GE(l, 0);
  // The clock starts before the connect, so the time measured covers the whole deferral and cannot
  // come out short of it.
  const auto start = std::chrono::steady_clock::now();
  const int silent = connect_to(port_of(l));
  ASSERT_GE(silent, 0);
  EXPECT_FALSE(acceptable(l, 500));
  ASSERT_TRUE(acceptable(l, 5000));
  // The connection loop counts this wait in the silent connection's time.
  EXPECT_GE(std::chrono::steady_clock::now() - start, kDeferAccept);
  const int conn = accept(l, nullptr, nullptr);
  EXPECT_GE(conn, 0);
  if (conn >= 0) close(conn);
  close(silent);
  close(l);
}

}  // namespace

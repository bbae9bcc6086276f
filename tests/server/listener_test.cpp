#include "server/listener.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "loopback_client.h"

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
  char c;
  EXPECT_EQ(recv(client, &c, 1, 0), 0);
  close(client);
  close(first);
  const int again = open_listener(port);
  EXPECT_GE(again, 0);
  if (again >= 0) close(again);
}

}  // namespace

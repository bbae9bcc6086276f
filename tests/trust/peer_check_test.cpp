// The owner lookup on real loopback TCP connections: the connecting side
// runs in this process, so its owner is our own uid.
#include "server/peer_check.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "loopback_pair.h"

namespace {

using Lookup = std::optional<uid_t> (*)(const sockaddr_in&, const sockaddr_in&);
struct Method {
  const char* name;
  Lookup lookup;
};
constexpr Method kMethods[] = {{"sock_diag", owner_by_sock_diag}, {"proc_net", owner_by_proc_net}};

TEST(PeerOwner, BothLookupsFindOurOwnUid) {
  LoopbackPair pair;
  ASSERT_GE(pair.server(), 0);
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(m.lookup(pair.peer(), pair.self()), geteuid());
  }
  EXPECT_EQ(peer_uid(pair.server()), geteuid());
}

TEST(PeerOwner, EndsTheOtherWayRoundOrUnknownHaveNoOwner) {
  LoopbackPair pair;
  ASSERT_GE(pair.server(), 0);
  sockaddr_in unknown = pair.peer();
  unknown.sin_port = htons(static_cast<uint16_t>(ntohs(unknown.sin_port) ^ 0x5a5a));
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(m.lookup(unknown, pair.self()), std::nullopt);
    // The server's own socket of the pair is not the peer's.
    EXPECT_EQ(m.lookup(pair.self(), unknown), std::nullopt);
  }
}

TEST(PeerOwner, PeerThatClosedItsSocketHasNoOwner) {
  // Once closed, the peer's socket lingers in the kernel with uid 0; that
  // must not pass for root.
  LoopbackPair pair;
  ASSERT_GE(pair.server(), 0);
  const sockaddr_in peer = pair.peer(), self = pair.self();
  pair.close_client();
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(m.lookup(peer, self), std::nullopt);
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(peer_is_own_user(pair.server()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[peer]: Permission denied\n");
}

TEST(PeerOwner, OwnUserIsServedSilently) {
  LoopbackPair pair;
  testing::internal::CaptureStderr();
  EXPECT_EQ(peer_is_own_user(pair.server()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(PeerOwner, DualStackPeerIsFoundByBothLookups) {
  // A client may connect from an IPv6 socket to the v4-mapped address.
  const int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  listen(l, 1);
  getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
  const int c = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 mapped{};
  mapped.sin6_family = AF_INET6;
  mapped.sin6_port = a.sin_port;
  inet_pton(AF_INET6, "::ffff:127.0.0.1", &mapped.sin6_addr);
  ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&mapped), sizeof mapped), 0);
  const int conn = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(conn, 0);
  sockaddr_in self{}, peer{};
  len = sizeof self;
  getsockname(conn, reinterpret_cast<sockaddr*>(&self), &len);
  len = sizeof peer;
  getpeername(conn, reinterpret_cast<sockaddr*>(&peer), &len);
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(m.lookup(peer, self), geteuid());
  }
  for (int fd : {conn, c, l}) close(fd);
}

TEST(PeerOwner, NonTcpConnectionIsRefused) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(peer_is_own_user(sv[0]), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[peer]: Permission denied\n");
  close(sv[0]);
  close(sv[1]);
}

}  // namespace

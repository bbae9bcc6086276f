// The owner lookup on real loopback TCP connections: both ends run in this
// process, so every owner found is our own uid.
#include "server/peer_check.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "loopback_pair.h"
#include "platform/socket_owner.h"
#include "proc_reads.h"

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using Lookup = OwnerAnswer (*)(const sockaddr_in&, const sockaddr_in&);
struct Method {
  const char* name;
  Lookup lookup;
};
constexpr Method kMethods[] = {{"sock_diag", owner_by_sock_diag}, {"proc_net", owner_by_proc_net}};

sockaddr_in name_of(int fd, int (*get)(int, sockaddr*, socklen_t*)) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  get(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return a;
}

TEST(PeerOwner, BothLookupsFindOurOwnUid) {
  LoopbackPair pair;
  ASSERT_GE(pair.server(), 0);
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.name);
    const OwnerAnswer a = m.lookup(pair.peer(), pair.self());
    EXPECT_TRUE(a.answered);
    EXPECT_EQ(a.owner, geteuid());
  }
  EXPECT_EQ(other_end_owner(pair.server()), geteuid());
}

TEST(PeerOwner, EndsTheOtherWayRoundOrUnknownHaveNoOwner) {
  LoopbackPair pair;
  ASSERT_GE(pair.server(), 0);
  sockaddr_in unknown = pair.peer();
  unknown.sin_port = htons(static_cast<uint16_t>(ntohs(unknown.sin_port) ^ 0x5a5a));
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(m.lookup(unknown, pair.self()).owner, std::nullopt);
    // The server's own socket of the pair is not the peer's.
    EXPECT_EQ(m.lookup(pair.self(), unknown).owner, std::nullopt);
  }
}

TEST(PeerOwner, PeerThatClosedItsSocketHasNoOwnerAndNoTableIsScanned) {
  // Once closed, the peer's socket lingers in the kernel with uid 0; that
  // must not pass for root.
  LoopbackPair pair;
  ASSERT_GE(pair.server(), 0);
  const sockaddr_in peer = pair.peer(), self = pair.self();
  pair.close_client();
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.name);
    const OwnerAnswer a = m.lookup(peer, self);
    EXPECT_TRUE(a.answered);
    EXPECT_EQ(a.owner, std::nullopt);
  }
  // Netlink has answered, so /proc, whose scan grows with every closed
  // connection on the machine, is not read.
  const int opens = proc_reads::count();
  RefusalReport report;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(peer_is_own_user(pair.server(), report));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[peer]: Permission denied\n");
  EXPECT_EQ(proc_reads::count(), opens);
}

TEST(PeerOwner, ConnectionNotYetAcceptedHasItsListenersOwner) {
  // The client's view of a server that is busy with another connection: its
  // end waits in the listen queue, held by no descriptor yet; or, from a
  // listener that defers accept until the client speaks, its handshake is
  // still the listener's.
  for (const bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "deferred accept" : "accept queue");
    sockaddr_in a;
    const int l = loopback_listener(a);
    ASSERT_GE(l, 0);
    const int defer_seconds = 1;
    if (deferred) {
      ASSERT_EQ(setsockopt(l, IPPROTO_TCP, TCP_DEFER_ACCEPT, &defer_seconds, sizeof defer_seconds), 0);
    }
    const int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const sockaddr_in client = name_of(c, getsockname);
    for (const Method& m : kMethods) {
      SCOPED_TRACE(m.name);
      EXPECT_EQ(m.lookup(a, client).owner, geteuid());
    }
    EXPECT_EQ(other_end_owner(c), geteuid());
    close(c);
    close(l);
  }
}

TEST(PeerOwner, OwnUserIsServedSilently) {
  LoopbackPair pair;
  RefusalReport report;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(peer_is_own_user(pair.server(), report));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(PeerOwner, DualStackPeerIsFoundByBothLookups) {
  // A client may connect from an IPv6 socket to the v4-mapped address.
  sockaddr_in a;
  const int l = loopback_listener(a);
  ASSERT_GE(l, 0);
  const int c = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 mapped{};
  mapped.sin6_family = AF_INET6;
  mapped.sin6_port = a.sin_port;
  inet_pton(AF_INET6, "::ffff:127.0.0.1", &mapped.sin6_addr);
  ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&mapped), sizeof mapped), 0);
  const int conn = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(conn, 0);
  const sockaddr_in self = name_of(conn, getsockname), peer = name_of(conn, getpeername);
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(m.lookup(peer, self).owner, geteuid());
  }
  for (int fd : {conn, c, l}) close(fd);
}

TEST(PeerOwner, NonTcpConnectionIsRefused) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  RefusalReport report;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(peer_is_own_user(sv[0], report));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[peer]: Permission denied\n");
  close(sv[0]);
  close(sv[1]);
}

TEST(RefusalReport, AtMostOneLineASecondCountingTheOnesHeldBack) {
  struct Case {
    int at_ms;         // when the refusal is made
    const char* line;  // what it prints then
  };
  const Case cases[] = {
      {0, "[peer]: Permission denied\n"},
      {10, ""},
      {999, ""},
      {1000, "[peer]: Permission denied (3 connections)\n"},
      {1500, ""},
      {2000, "[peer]: Permission denied (2 connections)\n"},
      // A refusal long after the last one stands alone.
      {9000, "[peer]: Permission denied\n"},
  };
  RefusalReport report;
  const Clock::time_point start{};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    report_refusal(report, start + milliseconds(c.at_ms));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.at_ms;
  }
}

}  // namespace

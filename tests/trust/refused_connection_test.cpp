// The connection loop with the peer check in it, in-process: a connection
// whose owner cannot be told (its client spoke, then closed its socket) is
// refused unread, one that ended before it spoke is closed without a word or
// a lookup, and the loop goes on to the next one.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "netlink_asks.h"
#include "server/connection_loop.h"
#include "server/listener.h"

namespace {

// The loop takes a plain function pointer, so what the handler saw is kept here.
std::vector<std::string> g_seen;

TagResult record_and_end(Session&, Connection&, std::string_view text) {
  g_seen.emplace_back(text);
  return TagResult::TAG_FATAL;
}

int connect_to(int listener) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

// A session and a listener of its own for one run of the loop.
struct LoopWorld {
  BmStore store;
  EditState edit;
  PageBuffers pages;
  Session session{store, edit, pages, posix_file_ops()};
  LoopState loop;
  const int listener = open_listener(0);
  ~LoopWorld() { close(listener); }
  int run() { return connection_loop(session, listener, loop, record_and_end); }
};

TEST(RefusedConnection, IsClosedUnreadAndTheLoopServesTheNext) {
  LoopWorld w;
  const int listener = w.listener;
  ASSERT_GE(listener, 0);

  const int gone = connect_to(listener);
  const std::string add = "<vyr cmd='add_bookmark' url='http://x/' title='X'>";
  send(gone, add.data(), add.size(), 0);
  close(gone);
  const int next = connect_to(listener);
  send(next, "<next>", 6, 0);

  g_seen.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(w.run(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[peer]: Permission denied\n");
  EXPECT_EQ(g_seen, std::vector<std::string>{"<next>"});
  close(next);
}

TEST(RefusedConnection, OneThatEndedBeforeItSpokeLeavesNoLineAndCostsNoLookup) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "closed");
    LoopWorld w;
    const int listener = w.listener;
    ASSERT_GE(listener, 0);
    // With the deferral off, a reset one reaches accept as well.
    const int off = 0;
    ASSERT_EQ(setsockopt(listener, IPPROTO_TCP, TCP_DEFER_ACCEPT, &off, sizeof off), 0);

    const int gone = connect_to(listener);
    if (reset) {
      const linger abort_close{1, 0};
      setsockopt(gone, SOL_SOCKET, SO_LINGER, &abort_close, sizeof abort_close);
      close(gone);
    } else {
      shutdown(gone, SHUT_WR);
    }
    const int next = connect_to(listener);
    send(next, "<next>", 6, 0);

    g_seen.clear();
    const int asks = netlink_asks::count();
    testing::internal::CaptureStderr();
    EXPECT_EQ(w.run(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_seen, std::vector<std::string>{"<next>"});
    // The one lookup of <next>, whose owner is still there to be found.
    EXPECT_EQ(netlink_asks::count() - asks, 1);
    if (!reset) {
      // Closed, not kept: its peer reads the end.
      pollfd p{gone, POLLIN, 0};
      char byte;
      EXPECT_EQ(poll(&p, 1, 5000), 1);
      EXPECT_EQ(recv(gone, &byte, 1, MSG_DONTWAIT), 0);
      close(gone);
    }
    close(next);
  }
}

}  // namespace

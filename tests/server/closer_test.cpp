#include "server/closer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

// Whether the other end of `peer` has been closed, waiting up to 5 s.
bool sees_its_end(int peer) {
  pollfd p{peer, POLLIN, 0};
  char byte;
  return poll(&p, 1, 5000) == 1 && recv(peer, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST(Closer, ClosesEveryDescriptorHandedOverAlsoPastItsBoundAndAtItsEnd) {
  constexpr size_t kCount = kClosingMax + 10;
  std::vector<int> peers;
  std::vector<UniqueFd> handed;
  for (size_t i = 0; i < kCount; ++i) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    handed.emplace_back(pair[0]);
    peers.push_back(pair[1]);
  }
  {
    Closer closer;
    // Two batches: the first wakes the thread, the second may find it busy
    // and the queue past its bound.
    closer.close_all(std::span(handed).first(kCount / 2));
    closer.close_all(std::span(handed).subspan(kCount / 2));
    for (const UniqueFd& fd : handed) EXPECT_FALSE(fd.valid());
    EXPECT_TRUE(sees_its_end(peers.front()));
  }
  for (int peer : peers) {
    EXPECT_TRUE(sees_its_end(peer));
    close(peer);
  }
}

}  // namespace

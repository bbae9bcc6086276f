#include "test_connection.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
// What the kernel charges the sender's buffer for the records still queued.
int queued_charge(int fd) {
  int n = 0;
  EXPECT_EQ(ioctl(fd, SIOCOUTQ, &n), 0);
  return n;
}

int charge_of(const std::string& record) {
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
  EXPECT_EQ(send(sv[0], record.data(), record.size(), MSG_NOSIGNAL), static_cast<ssize_t>(record.size()));
  const int charge = queued_charge(sv[0]);
  close(sv[0]);
  close(sv[1]);
  return charge;
}

// The send buffer becomes exactly `bytes` (the kernel doubles what it is given).
void set_send_buffer(int fd, int bytes) {
  int half = bytes / 2;
  ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &half, sizeof half), 0);
  int now = 0;
  socklen_t len = sizeof now;
  ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &now, &len), 0);
  ASSERT_EQ(now, bytes & ~1) << "the kernel would not set the send buffer";
}
}  // namespace

TestConnection::TestConnection() {
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
  server_ = sv[0];
  peer_ = sv[1];
  // A page that overflows the buffer fails the test instead of hanging it.
  fcntl(server_, F_SETFL, O_NONBLOCK);
}

TestConnection::~TestConnection() {
  if (server_ >= 0) close(server_);
  if (peer_ >= 0) close(peer_);
}

TestConnection::TestConnection(TestConnection&& other) noexcept
    : server_(other.server_), peer_(other.peer_), filler_queued_(other.filler_queued_) {
  other.server_ = other.peer_ = -1;
}

// A send goes through while the charge of what is queued is below the send
// buffer. A large unread filler goes first, so that the buffer can be set
// to a size the kernel accepts and still end between record k-1 and record k.
TestConnection TestConnection::failing_at(const Records& expected, size_t k) {
  EXPECT_LT(k, expected.size());
  TestConnection c;
  const std::string filler(16000, 'f');
  EXPECT_EQ(send(c.server_, filler.data(), filler.size(), MSG_NOSIGNAL), static_cast<ssize_t>(filler.size()));
  c.filler_queued_ = true;
  int before_last = queued_charge(c.server_);
  int last = 0;
  for (size_t i = 0; i < k; ++i) {
    before_last += last;
    last = charge_of(expected[i]);
  }
  // Midway through the charge of record k-1: the kernel's exact comparison
  // at the boundary does not matter.
  const int buffer = k == 0 ? before_last / 2 : before_last + last / 2;
  set_send_buffer(c.server_, buffer);
  return c;
}

TestConnection TestConnection::refusing_longer_than(size_t longest) {
  TestConnection c;
  // The kernel refuses a record longer than the send buffer less 32 bytes.
  set_send_buffer(c.server_, static_cast<int>(longest) + 32);
  return c;
}

Records TestConnection::records() {
  Records out;
  std::vector<char> buf(1 << 20);
  for (;;) {
    const ssize_t n = recv(peer_, buf.data(), buf.size(), MSG_DONTWAIT);
    if (n < 0) break;
    out.emplace_back(buf.data(), static_cast<size_t>(n));
  }
  if (filler_queued_ && !out.empty()) out.erase(out.begin());
  return out;
}

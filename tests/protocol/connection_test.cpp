// The connection gathers a page into few sends, keeps the order of what it
// was given, sends every byte even when the kernel takes less per call, and
// reports a failed send once.
#include "protocol/connection.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/send.h"
#include "tests/support/seqpacket_pair.h"

namespace {
// The send wrapper below is reached from inside the code under test, so the
// descriptor it shortens sends on can only live here.
int g_short_fd = -1;
size_t g_short_cap = 0;
size_t g_short_calls = 0;
}  // namespace

// On the watched descriptor every send takes at most g_short_cap bytes, as a
// kernel may when its buffer is nearly full.
extern "C" ssize_t send(int fd, const void* buf, size_t count, int flags) {
  using SendFn = ssize_t (*)(int, const void*, size_t, int);
  static const auto real = reinterpret_cast<SendFn>(dlsym(RTLD_NEXT, "send"));
  if (real == nullptr) std::abort();
  if (fd == g_short_fd && g_short_fd >= 0) {
    ++g_short_calls;
    if (count > g_short_cap) count = g_short_cap;
  }
  return real(fd, buf, count, flags);
}

namespace {

std::string bytes(size_t n, char c) { return std::string(n, c); }

// A record of a whole gathered send fits the server end's send buffer.
void room_for_a_gathered_send(int fd) {
  const int size = 4 * static_cast<int>(kSendThreshold);
  ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size), 0);
}

TEST(SocketConnection, GathersWritesUntilTheThresholdAndKeepsTheirOrder) {
  const std::string almost = bytes(kSendThreshold - 10, 'a');
  struct Step {
    const char* what;
    std::function<int(Connection&)> run;
    std::vector<std::string> records_after;  // what the peer has seen so far
  };
  SeqpacketPair pair;
  room_for_a_gathered_send(pair.server());
  SendBuffer buffer;
  SocketConnection conn(pair.server(), buffer);
  const Step steps[] = {
      {"small writes wait", [](Connection& c) { return c.write("<p>") | c.write("one</p>"); }, {}},
      {"passing the threshold sends it all", [&](Connection& c) { return c.write(almost); },
       {"<p>one</p>" + almost}},
      {"a flush of nothing sends nothing", [](Connection& c) { return c.flush(); }, {}},
      {"send_now goes after what is gathered", [](Connection& c) { return c.write("row") | c.send_now("tag", "[x]"); },
       {"row", "tag"}},
      {"send_ahead goes at once too", [](Connection& c) { return c.write("row") | c.send_ahead("start", "[x]"); },
       {"row", "start"}},
      {"flush sends the rest", [](Connection& c) { return c.write("end") | c.flush(); }, {"end"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(s.run(conn), 0);
    EXPECT_EQ(pair.records(), s.records_after);
  }
}

TEST(SocketConnection, EveryByteGoesOutWhenTheKernelTakesLessPerCall) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::string page;
  for (int row = 0; page.size() < 3 * kSendThreshold; ++row) page += "<tr>" + std::to_string(row) + "</tr>\n";
  const std::string tag = "<vyr cmd='send_status_message' msg='" + bytes(5000, 'm') + "'>";
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = recv(sv[1], buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<size_t>(n));
  });
  g_short_fd = sv[0];
  g_short_cap = 1000;
  g_short_calls = 0;
  {
    SendBuffer buffer;
    SocketConnection conn(sv[0], buffer);
    for (size_t at = 0; at < page.size(); at += 700) EXPECT_EQ(conn.write(std::string_view(page).substr(at, 700)), 0);
    EXPECT_EQ(conn.flush(), 0);
    EXPECT_EQ(conn.send_now(tag, "[send]"), 0);
    EXPECT_EQ(send_status_msg(conn, std::string(5000, 'm')), 0);
  }
  const size_t calls = g_short_calls;
  g_short_fd = -1;
  close(sv[0]);
  reader.join();
  close(sv[1]);
  EXPECT_EQ(got, page + tag + tag);
  EXPECT_GE(calls, (page.size() + 2 * tag.size()) / 1000);
}

TEST(SocketConnection, AFailedSendIsReportedOnceAndItsBytesDropped) {
  SeqpacketPair pair;
  room_for_a_gathered_send(pair.server());
  SendBuffer buffer;
  SocketConnection conn(pair.server(), buffer);
  pair.close_peer();
  const std::string broken = std::string(": ") + strerror(EPIPE) + "\n";
  struct Step {
    const char* what;
    std::function<int(Connection&)> run;
    int result;
    std::string report;
  };
  const Step steps[] = {
      {"a write below the threshold sends nothing yet", [](Connection& c) { return c.write("row"); }, 0, ""},
      {"the write that passes it fails", [](Connection& c) { return c.write(bytes(kSendThreshold, 'r')); }, 1,
       "[send_data_chunk]" + broken},
      {"nothing is left to flush", [](Connection& c) { return c.flush(); }, 0, ""},
      {"send_now reports its own step", [](Connection& c) { return c.send_now("text", "[send]"); }, 1,
       "[send]" + broken},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    testing::internal::CaptureStderr();
    EXPECT_EQ(s.run(conn), s.result);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), s.report);
  }
}

// Bytes that show where each came from: a block shifted or cut short no
// longer matches.
std::string numbered(size_t n) {
  std::string out;
  for (size_t i = 0; out.size() < n; ++i) out += std::to_string(i) + ',';
  out.resize(n);
  return out;
}

// Everything that arrives at `fd` until the far end closes.
std::thread read_all(int fd, std::string& into, std::chrono::milliseconds pause = {}, size_t piece = 4096) {
  return std::thread([fd, &into, pause, piece] {
    std::vector<char> buf(piece);
    for (ssize_t n; (n = recv(fd, buf.data(), buf.size(), 0)) > 0;) {
      into.append(buf.data(), static_cast<size_t>(n));
      std::this_thread::sleep_for(pause);
    }
  });
}

// A page with one URL of 100 KB or more (a long data: URL) is such a write.
TEST(SocketConnection, GatheredBytesGoFirstWhenALargerWriteGrowsTheBuffer) {
  struct Case {
    const char* what;
    size_t capacity;  // of the buffer kept from the answer before
    size_t large;
  };
  const Case cases[] = {
      {"a small kept buffer, the large write gathered until the flush", 4096, 100 * 1024},
      {"a small kept buffer, the large write past the threshold", 4096, 2 * kSendThreshold},
      {"a fresh buffer, the large write past its first size", 0, 2 * kSendThreshold},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::string got;
    std::thread reader = read_all(sv[1], got);
    const std::string few = "<tr><td>";
    const std::string large = numbered(c.large);
    {
      SendBuffer buffer;
      buffer.bytes.reset(new char[c.capacity]);
      buffer.capacity = c.capacity;
      SocketConnection conn(sv[0], buffer);
      EXPECT_EQ(conn.write(few), 0);
      EXPECT_EQ(conn.write(large), 0);
      EXPECT_EQ(conn.flush(), 0);
    }
    close(sv[0]);
    reader.join();
    close(sv[1]);
    EXPECT_EQ(got.size(), few.size() + large.size());
    EXPECT_TRUE(got == few + large);
  }
}

// The bound on a stalled send is a bound on a pause, not on the whole answer.
TEST(SocketConnection, APeerThatKeepsReadingSlowlyGetsTheWholeAnswer) {
  constexpr std::chrono::milliseconds kBound{150};
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  // Little room in between, so the sender waits on every read of the peer.
  const int small = 4096;
  ASSERT_EQ(setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  ASSERT_EQ(setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
  const std::string answer = numbered(200 * 1024);  // at most 4 KB per 10 ms: half a second or more
  std::string got;
  const auto start = std::chrono::steady_clock::now();
  std::thread reader = read_all(sv[1], got, std::chrono::milliseconds(10), 4096);
  {
    SendBuffer buffer;
    SocketConnection conn(sv[0], buffer, kBound);
    testing::internal::CaptureStderr();
    EXPECT_EQ(conn.send_now(answer, "[send]"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  close(sv[0]);
  reader.join();
  close(sv[1]);
  EXPECT_GT(std::chrono::steady_clock::now() - start, 2 * kBound) << "the peer was not slow enough to tell";
  EXPECT_TRUE(got == answer) << got.size() << " of " << answer.size() << " bytes";
}

}  // namespace

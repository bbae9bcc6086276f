#include "server/connection_loop.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/listener.h"
#include "server/web_request.h"
#include "tests/support/loopback_client.h"
#include "tests/support/seqpacket_pair.h"

namespace {
using namespace std::string_literals;
using std::chrono::milliseconds;
using enum TagResult;

// What a handler saw, and the results it gives in turn. The loop calls the
// handler through a plain function pointer, so the script is reached
// through this one pointer, set by each test.
struct Script {
  std::vector<TagResult> results;
  std::vector<std::string> texts;
  std::vector<int> counts;
  bool nul_after_count = true;
};
Script* g_script = nullptr;
// How many texts the handler has seen, for clients in another thread.
std::atomic<int> g_handled{0};

TagResult scripted(Session&, Connection&, std::string_view text) {
  ++g_handled;
  Script& s = *g_script;
  s.texts.emplace_back(text);
  s.counts.push_back(static_cast<int>(text.size()));
  if (text.data()[text.size()] != '\0') s.nul_after_count = false;
  const size_t i = s.texts.size() - 1;
  return i < s.results.size() ? s.results[i] : TAG_FATAL;
}

// Both ends of a byte stream, which may cut one send into several reads.
struct StreamPair {
  int fd[2] = {-1, -1};
  StreamPair() { socketpair(AF_UNIX, SOCK_STREAM, 0, fd); }
  ~StreamPair() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  int server() const { return fd[0]; }
  void close_client() {
    close(fd[1]);
    fd[1] = -1;
  }
};

class LoopTest : public testing::Test {
 protected:
  void SetUp() override {
    g_script = &script_;
    g_handled = 0;
  }
  void TearDown() override { g_script = nullptr; }
  TagResult serve(int conn, int listener = -1) { return serve_connection(session_, conn, listener, st_, scripted); }
  // Deadlines short enough that a test waits out one in passing.
  void short_deadlines() { st_.deadlines = TagDeadlines{milliseconds(50), milliseconds(50)}; }

  Script script_;
  BmStore store_;
  EditState edit_;
  PageBuffers pages_;
  Session session_{store_, edit_, pages_, posix_file_ops()};
  LoopState st_;
};

TEST_F(LoopTest, ReadsUntilCloseOrFatalTreatingOtherValuesAsContinue) {
  SeqpacketPair c;
  for (const char* t : {"<a>", "<b>", "<c>", "<d>"}) c.peer_send(t);
  script_.results = {TAG_CONTINUE, static_cast<TagResult>(7), static_cast<TagResult>(-1), TAG_CLOSE};
  EXPECT_EQ(serve(c.server()), TAG_CLOSE);
  EXPECT_EQ(script_.texts, (std::vector<std::string>{"<a>", "<b>", "<c>", "<d>"}));

  c.peer_send("<e>");
  script_ = Script{};
  script_.results = {TAG_FATAL};
  EXPECT_EQ(serve(c.server()), TAG_FATAL);
  EXPECT_EQ(script_.texts, std::vector<std::string>{"<e>"});
}

TEST_F(LoopTest, ReadHoldingAClosingBracketIsOneTextOfAtMostTheBufferSize) {
  StreamPair c;
  const std::string big = std::string(kRecvMax - 1, 'a') + ">bcdef";
  ASSERT_EQ(send(c.fd[1], big.data(), big.size(), 0), static_cast<ssize_t>(big.size()));
  c.close_client();
  script_.results = {TAG_CONTINUE, TAG_CONTINUE, TAG_CLOSE};
  EXPECT_EQ(serve(c.server()), TAG_CLOSE);
  // The rest has no ">" and nothing follows it; after the first tag the
  // peer's close arrives as a read of zero bytes, an empty text.
  EXPECT_EQ(script_.counts, (std::vector<int>{kRecvMax, 5, 0}));
  EXPECT_EQ(script_.texts[1], "bcdef");
  EXPECT_TRUE(script_.nul_after_count);
}

TEST_F(LoopTest, TextWithoutClosingBracketIsJoinedWithTheReadsThatFollow) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> texts;  // as handed on, in turn
  };
  const Case cases[] = {
      {"two pieces", {"<vyr cmd='chat' ", "msg='Hello'>"}, {"<vyr cmd='chat' msg='Hello'>"}},
      {"many pieces", {"<", "vyr", " cmd='x'", ">"}, {"<vyr cmd='x'>"}},
      // What comes after the piece with ">" is a tag of its own.
      {"bracket mid-piece", {"<a", "b>", "<c>"}, {"<ab>", "<c>"}},
      // A NUL ends the text there: nothing is waited for.
      {"NUL before any bracket", {"<a\0b"s, "c>"}, {"<a\0b"s, "c>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script_ = Script{};
    script_.results.assign(c.texts.size() - 1, TAG_CONTINUE);
    script_.results.push_back(TAG_CLOSE);
    SeqpacketPair conn;
    for (const std::string& p : c.pieces) conn.peer_send(p);
    EXPECT_EQ(serve(conn.server()), TAG_CLOSE);
    EXPECT_EQ(script_.texts, c.texts);
    EXPECT_TRUE(script_.nul_after_count);
  }
}

TEST_F(LoopTest, TextWithoutClosingBracketIsHandedOnAsItIsWhenNothingMoreComes) {
  short_deadlines();
  {
    SCOPED_TRACE("a piece that does not come");
    SeqpacketPair c;
    c.peer_send("<vyr cmd='chat'");
    script_.results = {TAG_FATAL};
    EXPECT_EQ(serve(c.server()), TAG_FATAL);
    EXPECT_EQ(script_.texts, std::vector<std::string>{"<vyr cmd='chat'"});
  }
  {
    SCOPED_TRACE("the peer closing");
    script_ = Script{};
    SeqpacketPair c;
    c.peer_send("<vyr");
    c.peer_send(" cmd='chat'");
    c.close_peer();
    script_.results = {TAG_FATAL};
    EXPECT_EQ(serve(c.server()), TAG_FATAL);
    EXPECT_EQ(script_.texts, std::vector<std::string>{"<vyr cmd='chat'"});
  }
}

TEST_F(LoopTest, JoinedTextStopsAtTheLimit) {
  StreamPair c;
  const std::string flood(kTagMax + 100, 'a');
  std::thread writer([&] { send(c.fd[1], flood.data(), flood.size(), MSG_NOSIGNAL); });
  script_.results = {TAG_FATAL};
  EXPECT_EQ(serve(c.server()), TAG_FATAL);
  shutdown(c.server(), SHUT_RDWR);  // the writer's last bytes fail to go
  writer.join();
  ASSERT_EQ(script_.counts, std::vector<int>{static_cast<int>(kTagMax)});
  EXPECT_TRUE(script_.nul_after_count);
}

// What a browser sends to a TURN server it was given: a STUN Binding or
// Allocate request (type, length, magic cookie, transaction id; the
// Allocate asks for UDP relaying in its one attribute).
const std::string kStunBinding = "\x00\x01\x00\x00\x21\x12\xa4\x42" "abcdefghijkl"s;
const std::string kStunAllocate = "\x00\x03\x00\x08\x21\x12\xa4\x42" "9u+12X5pxMzM" "\x00\x19\x00\x04\x11\x00\x00\x00"s;

TEST_F(LoopTest, WebRequestsAreRefusedUnreadOnAnyRead) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    int tags_before = 0;  // tags served on the connection before the request
  };
  const Case cases[] = {
      {"form post", {"POST / HTTP/1.1\r\nContent-Type: text/plain\r\n\r\n<vyr cmd='open_url' url='x'>"}},
      {"image", {"GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1:12345\r\n\r\n"}},
      {"preflight", {"OPTIONS / HTTP/1.1\r\n\r\n"}},
      {"HTTP/2 preface", {"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n"}},
      {"TLS", {"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03"s}},
      {"method in pieces", {"PO", "ST / HTTP/1.1\r\n"}},
      {"after a tag", {"<vyr cmd='chat' msg='x'>", "GET / HTTP/1.1\r\n\r\n"}, 1},
      {"TLS after a tag", {"<vyr cmd='chat' msg='x'>", "\x16\x03\x01"s}, 1},
      {"STUN Binding", {kStunBinding}},
      {"STUN Allocate", {kStunAllocate}},
      {"a lone NUL", {"\0"s}},
      {"0x01 and a tag", {"\x01<vyr cmd='chat' msg='x'>"s}},
      {"line feed before a tag", {"\n<vyr cmd='chat' msg='x'>"}},
      {"0x1F", {"\x1f"s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script_ = Script{};
    script_.results = {TAG_CONTINUE};
    SeqpacketPair conn;
    for (const std::string& p : c.pieces) conn.peer_send(p);
    testing::internal::CaptureStderr();
    EXPECT_EQ(serve(conn.server()), TAG_CLOSE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[web]: Permission denied\n");
    EXPECT_EQ(script_.texts.size(), static_cast<size_t>(c.tags_before));
    EXPECT_TRUE(conn.records().empty());
  }
}

TEST_F(LoopTest, ControlBytesAfterTheFirstTagAreTheHandlersToJudge) {
  SeqpacketPair c;
  const std::vector<std::string> texts = {"<vyr cmd='chat' msg='x'>", "\0"s, kStunAllocate, "\x1f<a>"s};
  for (const std::string& t : texts) c.peer_send(t);
  script_.results = {TAG_CONTINUE, TAG_CONTINUE, TAG_CONTINUE, TAG_CLOSE};
  testing::internal::CaptureStderr();
  EXPECT_EQ(serve(c.server()), TAG_CLOSE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(script_.texts, texts);
}

TEST(WebRequest, MethodAndSpaceOrTlsByteAtTheStartAndControlBytesOpeningAConnection) {
  struct Case {
    std::string text;
    bool web_first;  // as a connection's first text
    bool web_later;  // after its first tag
  };
  const Case cases[] = {
      {"GET / HTTP/1.1\r\n", true, true},
      {"HEAD / HTTP/1.1", true, true},
      {"POST /", true, true},
      {"PUT /x", true, true},
      {"DELETE /x", true, true},
      {"CONNECT h:1", true, true},
      {"OPTIONS *", true, true},
      {"TRACE /", true, true},
      {"PATCH /", true, true},
      {"PRI * HTTP/2.0", true, true},
      {"\x16\x03\x01", true, true},
      {"\x16", true, true},
      {"\0"s, true, false},
      {"\x01\x01\x00\x00"s, true, false},
      {kStunAllocate, true, false},
      {"\x1f<a>", true, false},
      {"\t<a>", true, false},
      {"\r\n", true, false},
      {" <a>", false, false},
      {"\x7f", false, false},
      {"\x80", false, false},
      {"GET", false, false},
      {"GET\t/", false, false},
      {"get / HTTP/1.1", false, false},
      {"GETS / x", false, false},
      {" GET / x", false, false},
      {"", false, false},
      {"<vyr cmd='open_url' url='GET / HTTP/1.1'>", false, false},
      {"<\x01\x16>", false, false},
      {"<GET />", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_web_request(c.text.data(), c.text.size(), true), c.web_first) << testing::PrintToString(c.text);
    EXPECT_EQ(is_web_request(c.text.data(), c.text.size(), false), c.web_later) << testing::PrintToString(c.text);
  }
}

TEST_F(LoopTest, ConnectionThatSendsNothingIsClosed) {
  {
    SCOPED_TRACE("closed at once: silently");
    SeqpacketPair c;
    c.close_peer();
    testing::internal::CaptureStderr();
    EXPECT_EQ(serve(c.server()), TAG_CLOSE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  {
    SCOPED_TRACE("kept silent");
    short_deadlines();
    SeqpacketPair c;
    testing::internal::CaptureStderr();
    EXPECT_EQ(serve(c.server()), TAG_CLOSE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[recv]: Connection timed out\n");
  }
  EXPECT_TRUE(script_.texts.empty());
}

TEST_F(LoopTest, ResetBeforeTheFirstTagClosesOnlyThatConnection) {
  const int listener = open_listener(0);
  ASSERT_GE(listener, 0);
  const int client = connect_to(port_of(listener));
  const int conn = accept(listener, nullptr, nullptr);
  ASSERT_GE(conn, 0);
  const linger abort_close{1, 0};
  setsockopt(client, SOL_SOCKET, SO_LINGER, &abort_close, sizeof abort_close);
  close(client);
  pollfd p{conn, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(serve(conn), TAG_CLOSE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("[recv]: ") + strerror(ECONNRESET) + "\n");
  EXPECT_TRUE(script_.texts.empty());
  close(conn);
  close(listener);
}

TEST_F(LoopTest, FailedReadIsReportedAndFatal) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "<", 1), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(serve(p[0]), TAG_FATAL);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("[recv]: ") + strerror(ENOTSOCK) + "\n");
  EXPECT_TRUE(script_.texts.empty());
  close(p[0]);
  close(p[1]);
}

std::atomic<int> g_interrupts{0};

// True once the thread is asleep in the kernel, in a wait or a read.
bool asleep(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string pid, comm, state;
  stat >> pid >> comm >> state;
  return state == "S";
}

void wait_until_asleep(pid_t tid) {
  while (!asleep(tid)) std::this_thread::yield();
}

TEST_F(LoopTest, InterruptedWaitOrReadIsRepeated) {
  struct sigaction sa {};
  struct sigaction old {};
  sa.sa_handler = [](int) { ++g_interrupts; };
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: the call returns EINTR
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
  SeqpacketPair c;
  const pthread_t reader = pthread_self();
  const pid_t reader_tid = static_cast<pid_t>(syscall(SYS_gettid));
  std::thread writer([&] {
    wait_until_asleep(reader_tid);
    pthread_kill(reader, SIGUSR1);
    while (g_interrupts.load() == 0) std::this_thread::yield();
    wait_until_asleep(reader_tid);
    c.peer_send("<x>");
  });
  script_.results = {TAG_CLOSE};
  testing::internal::CaptureStderr();
  EXPECT_EQ(serve(c.server()), TAG_CLOSE);
  writer.join();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(script_.texts, std::vector<std::string>{"<x>"});
  EXPECT_EQ(g_interrupts.load(), 1);
  sigaction(SIGUSR1, &old, nullptr);
}

TEST_F(LoopTest, ServesQueuedConnectionsInTurnAndClosesOnClose) {
  const int listener = open_listener(0);
  ASSERT_GE(listener, 0);
  const uint16_t port = port_of(listener);
  const int first = connect_to(port);
  const int second = connect_to(port);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  // Both have spoken by the time the loop first looks: they are served in
  // the order they spoke, which is the order the listener hands them on.
  send(second, "<second>", 8, 0);
  send(first, "<first>", 7, 0);
  script_.results = {TAG_CLOSE, TAG_FATAL};
  EXPECT_EQ(connection_loop(session_, listener, st_, scripted), 1);
  EXPECT_EQ(script_.texts, (std::vector<std::string>{"<second>", "<first>"}));
  // The connection served first was closed by the server.
  char c;
  EXPECT_EQ(recv(second, &c, 1, 0), 0);
  close(first);
  close(second);
  close(listener);
}

// True when the server has closed `fd`: its end reads as the end of the
// stream within `within`.
bool closed_by_server(int fd, milliseconds within) {
  pollfd p{fd, POLLIN, 0};
  char c;
  return poll(&p, 1, static_cast<int>(within.count())) == 1 && recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

// A test listener and the loop on it, with clients driven from a thread of
// their own while the loop runs on the test's.
class HeldTest : public LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    listener_ = open_listener(0);
    ASSERT_GE(listener_, 0);
    port_ = port_of(listener_);
  }
  void TearDown() override {
    for (int fd : clients_) close(fd);
    close(listener_);
    LoopTest::TearDown();
  }
  int client() {
    clients_.push_back(connect_to(port_));
    return clients_.back();
  }
  // Runs the loop until the handler gives TAG_FATAL, with `clients` acting
  // meanwhile; returns the loop's status. Clients that fail part way leave
  // the loop waiting: then the listener is shut after ten seconds, which
  // ends the loop with an "[accept]" line instead of a hung test.
  template <typename F>
  int run_loop(F clients) {
    std::atomic<bool> done{false};
    std::thread t([&] {
      clients();
      for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(milliseconds(10));
      if (!done) shutdown(listener_, SHUT_RDWR);
    });
    const int status = connection_loop(session_, listener_, st_, scripted);
    done = true;
    t.join();
    return status;
  }
  int listener_ = -1;
  uint16_t port_ = 0;
  std::vector<int> clients_;
};

TEST_F(HeldTest, TagAfterASilentConnectionIsAnsweredAtOnce) {
  st_.deadlines.first_tag = milliseconds(20000);
  script_.results = {TAG_FATAL};
  int silent = -1;
  const auto start = std::chrono::steady_clock::now();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_loop([&] {
              silent = client();
              send(client(), "<waiting>", 9, 0);
            }),
            1);
  // Long before the silent connection's time is up, and with it still open.
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(10000));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(script_.texts, std::vector<std::string>{"<waiting>"});
  EXPECT_FALSE(closed_by_server(silent, milliseconds(0)));
}

TEST_F(HeldTest, ConnectionsAreServedInTheOrderTheySpeak) {
  script_.results = {TAG_CLOSE, TAG_CLOSE, TAG_FATAL};
  EXPECT_EQ(run_loop([&] {
              const int first = client(), second = client(), third = client();
              send(third, "<third>", 7, 0);
              ASSERT_TRUE(closed_by_server(third, milliseconds(5000)));
              send(second, "<second>", 8, 0);
              ASSERT_TRUE(closed_by_server(second, milliseconds(5000)));
              send(first, "<first>", 7, 0);
            }),
            1);
  EXPECT_EQ(script_.texts, (std::vector<std::string>{"<third>", "<second>", "<first>"}));
}

TEST_F(HeldTest, ConnectionsThatSpeakWhileOneIsServedWaitTheirTurn) {
  // The chat stays open across two tags; the others speak in between, and
  // are served after it, in the order they spoke.
  script_.results = {TAG_CONTINUE, TAG_CLOSE, TAG_CLOSE, TAG_FATAL};
  EXPECT_EQ(run_loop([&] {
              const int chat = client(), late = client(), early = client();
              send(chat, "<chat>", 6, 0);
              while (g_handled == 0) std::this_thread::sleep_for(milliseconds(1));
              send(early, "<early>", 7, 0);
              std::this_thread::sleep_for(milliseconds(50));
              send(late, "<late>", 6, 0);
              std::this_thread::sleep_for(milliseconds(50));
              send(chat, "<bye>", 5, 0);
            }),
            1);
  EXPECT_EQ(script_.texts, (std::vector<std::string>{"<chat>", "<bye>", "<early>", "<late>"}));
}

TEST_F(HeldTest, ConnectionThatSpokeAndLeftBeforeItsTurnIsRefused) {
  script_.results = {TAG_CONTINUE, TAG_CLOSE, TAG_FATAL};
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_loop([&] {
              const int chat = client();
              send(chat, "<chat>", 6, 0);
              while (g_handled == 0) std::this_thread::sleep_for(milliseconds(1));
              // Held while the chat is served, long enough to be accepted
              // and checked, then gone.
              const int gone = socket(AF_INET, SOCK_STREAM, 0);
              sockaddr_in a{};
              a.sin_family = AF_INET;
              a.sin_port = htons(port_);
              a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
              connect(gone, reinterpret_cast<sockaddr*>(&a), sizeof a);
              send(gone, "<vyr cmd='chat' msg='Hello'>", 28, 0);
              std::this_thread::sleep_for(milliseconds(100));
              close(gone);
              std::this_thread::sleep_for(milliseconds(50));
              send(chat, "<bye>", 5, 0);
              ASSERT_TRUE(closed_by_server(chat, milliseconds(5000)));
              send(client(), "<next>", 6, 0);
            }),
            1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[peer]: Permission denied\n");
  EXPECT_EQ(script_.texts, (std::vector<std::string>{"<chat>", "<bye>", "<next>"}));
}

TEST_F(HeldTest, PastTheBoundTheOldestSilentConnectionIsClosed) {
  st_.deadlines.first_tag = milliseconds(20000);
  script_.results = {TAG_FATAL};
  std::vector<int> silent;
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_loop([&] {
              // The listener hands on silent connections when their deferral
              // ends, in steps of the kernel's timers: the first two are made
              // well apart and before the others, so that they are the oldest
              // held, in that order.
              for (size_t i = 0; i < 2; ++i) {
                silent.push_back(client());
                std::this_thread::sleep_for(milliseconds(200));
              }
              for (size_t i = 2; i <= kHeldMax; ++i) silent.push_back(client());
              // The last one to come pushes out the first, and no other.
              ASSERT_TRUE(closed_by_server(silent[0], milliseconds(5000)));
              EXPECT_FALSE(closed_by_server(silent[1], milliseconds(0)));
              // A connection that is still silent when it comes counts too.
              send(client(), "<talker>", 8, 0);
            }),
            1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(script_.texts, std::vector<std::string>{"<talker>"});
  EXPECT_TRUE(closed_by_server(silent[1], milliseconds(0)));
  for (size_t i = 2; i < silent.size(); ++i) EXPECT_FALSE(closed_by_server(silent[i], milliseconds(0))) << i;
}

TEST_F(HeldTest, ConnectionThatSpeaksJustInTimeIsServed) {
  // The server's own deadline; the connection speaks 0.1 s before it.
  ASSERT_EQ(st_.deadlines.first_tag, milliseconds(2000));
  script_.results = {TAG_FATAL};
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_loop([&] {
              const int late = client();
              std::this_thread::sleep_for(milliseconds(1900));
              send(late, "<just in time>", 14, 0);
            }),
            1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(script_.texts, std::vector<std::string>{"<just in time>"});
}

TEST_F(HeldTest, SilentConnectionThatSkippedTheDeferralKeepsItsTwoSeconds) {
  // A listener full of handshakes answers with SYN cookies, whose
  // connections reach accept at once, silent: as here, with the deferral
  // off. Its time counts from its connect all the same.
  const int off = 0;
  ASSERT_EQ(setsockopt(listener_, IPPROTO_TCP, TCP_DEFER_ACCEPT, &off, sizeof off), 0);
  ASSERT_EQ(st_.deadlines.first_tag, milliseconds(2000));
  script_.results = {TAG_FATAL};
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_loop([&] {
              const int late = client();
              std::this_thread::sleep_for(milliseconds(1500));
              send(late, "<after 1.5 s>", 13, 0);
            }),
            1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(script_.texts, std::vector<std::string>{"<after 1.5 s>"});
}

TEST_F(HeldTest, SilentConnectionIsClosedTwoSecondsAfterItsConnect) {
  // The listener keeps it from accept for a while first: that wait is part
  // of its time, not added to it.
  ASSERT_EQ(st_.deadlines.first_tag, milliseconds(2000));
  script_.results = {TAG_FATAL};
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_loop([&] {
              const auto start = std::chrono::steady_clock::now();
              const int silent = client();
              ASSERT_TRUE(closed_by_server(silent, milliseconds(5000)));
              const auto after = std::chrono::steady_clock::now() - start;
              EXPECT_GE(after, milliseconds(1900));
              EXPECT_LT(after, milliseconds(2600));
              send(client(), "<next>", 6, 0);
            }),
            1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[recv]: Connection timed out\n");
}

TEST_F(HeldTest, SilentConnectionIsClosedInTimeWhileAnotherIsServed) {
  st_.deadlines.first_tag = milliseconds(100);
  script_.results = {TAG_CONTINUE, TAG_FATAL};
  testing::internal::CaptureStderr();
  int silent = -1;
  EXPECT_EQ(run_loop([&] {
              const int chat = client();
              send(chat, "<chat>", 6, 0);
              while (g_handled == 0) std::this_thread::sleep_for(milliseconds(1));
              silent = client();
              // Closed while the chat is still being served.
              EXPECT_TRUE(closed_by_server(silent, milliseconds(5000)));
              send(chat, "<bye>", 5, 0);
            }),
            1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[recv]: Connection timed out\n");
  EXPECT_EQ(script_.texts, (std::vector<std::string>{"<chat>", "<bye>"}));
}

TEST_F(LoopTest, FailedAcceptIsReportedAndEndsTheLoop) {
  const int not_listening = socket(AF_INET, SOCK_STREAM, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(connection_loop(session_, not_listening, st_, scripted), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("[accept]: ") + strerror(EINVAL) + "\n");
  close(not_listening);
}

}  // namespace

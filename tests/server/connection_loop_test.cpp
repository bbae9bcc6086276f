#include "server/connection_loop.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "loopback_client.h"
#include "server/listener.h"

namespace {

// What a handler saw, and the results it gives in turn. The loop calls the
// handler through a plain function pointer, so the script is reached
// through this one pointer, set by each test.
struct Script {
  std::vector<int> results;
  std::vector<std::string> texts;
  std::vector<int> counts;
  std::vector<int> conns;
  bool nul_after_count = true;
};
Script* g_script = nullptr;

TagResult scripted(Session&, int conn, const char* text, int count) {
  Script& s = *g_script;
  s.texts.emplace_back(text, static_cast<size_t>(count));
  s.counts.push_back(count);
  s.conns.push_back(conn);
  if (text[count] != '\0') s.nul_after_count = false;
  const size_t i = s.texts.size() - 1;
  return static_cast<TagResult>(i < s.results.size() ? s.results[i] : TAG_FATAL);
}

class LoopTest : public testing::Test {
 protected:
  void SetUp() override { g_script = &script_; }
  void TearDown() override { g_script = nullptr; }

  Script script_;
  BmStore store_;
  EditState edit_;
  PageBuffers pages_;
  Session session_{store_, edit_, pages_, posix_file_ops()};
  std::vector<char> buf_ = std::vector<char>(kRecvMax + 1);
};

TEST_F(LoopTest, ReadsUntilCloseOrFatalTreatingOtherValuesAsContinue) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
  for (const char* t : {"<a>", "<b>", "<c>", "<d>"}) send(sv[1], t, strlen(t), 0);
  script_.results = {TAG_CONTINUE, 7, -1, TAG_CLOSE};
  EXPECT_EQ(serve_connection(session_, sv[0], buf_.data(), scripted), TAG_CLOSE);
  EXPECT_EQ(script_.texts, (std::vector<std::string>{"<a>", "<b>", "<c>", "<d>"}));

  send(sv[1], "<e>", 3, 0);
  script_ = Script{};
  script_.results = {TAG_FATAL};
  EXPECT_EQ(serve_connection(session_, sv[0], buf_.data(), scripted), TAG_FATAL);
  EXPECT_EQ(script_.texts, std::vector<std::string>{"<e>"});
  close(sv[0]);
  close(sv[1]);
}

TEST_F(LoopTest, OneReadIsOneTextOfAtMostTheBufferSize) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const std::string big(kRecvMax + 5, 'a');
  ASSERT_EQ(send(sv[1], big.data(), big.size(), 0), static_cast<ssize_t>(big.size()));
  close(sv[1]);
  script_.results = {TAG_CONTINUE, TAG_CONTINUE, TAG_CLOSE};
  EXPECT_EQ(serve_connection(session_, sv[0], buf_.data(), scripted), TAG_CLOSE);
  // The peer's close arrives as a read of zero bytes, an empty text.
  EXPECT_EQ(script_.counts, (std::vector<int>{kRecvMax, 5, 0}));
  EXPECT_TRUE(script_.nul_after_count);
  close(sv[0]);
}

TEST_F(LoopTest, FailedReadIsReportedAndFatal) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(serve_connection(session_, p[0], buf_.data(), scripted), TAG_FATAL);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("[recv]: ") + strerror(ENOTSOCK) + "\n");
  EXPECT_TRUE(script_.texts.empty());
  close(p[0]);
  close(p[1]);
}

std::atomic<int> g_interrupts{0};

TEST_F(LoopTest, InterruptedReadIsRepeated) {
  struct sigaction sa {};
  struct sigaction old {};
  sa.sa_handler = [](int) { ++g_interrupts; };
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: recv returns EINTR
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
  const pthread_t reader = pthread_self();
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pthread_kill(reader, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    send(sv[1], "<x>", 3, 0);
  });
  script_.results = {TAG_CLOSE};
  testing::internal::CaptureStderr();
  EXPECT_EQ(serve_connection(session_, sv[0], buf_.data(), scripted), TAG_CLOSE);
  writer.join();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(script_.texts, std::vector<std::string>{"<x>"});
  EXPECT_EQ(g_interrupts.load(), 1);
  sigaction(SIGUSR1, &old, nullptr);
  close(sv[0]);
  close(sv[1]);
}

TEST_F(LoopTest, ServesQueuedConnectionsInTurnAndClosesOnClose) {
  const int listener = open_listener(0);
  ASSERT_GE(listener, 0);
  const uint16_t port = port_of(listener);
  const int first = connect_to(port);
  const int second = connect_to(port);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  // The second client speaks first, but waits in the backlog.
  send(second, "<second>", 8, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  send(first, "<first>", 7, 0);
  script_.results = {TAG_CLOSE, TAG_FATAL};
  EXPECT_EQ(connection_loop(session_, listener, scripted), 1);
  EXPECT_EQ(script_.texts, (std::vector<std::string>{"<first>", "<second>"}));
  // The first connection was closed by the server.
  char c;
  EXPECT_EQ(recv(first, &c, 1, 0), 0);
  close(first);
  close(second);
  close(listener);
}

TEST_F(LoopTest, FailedAcceptIsReportedAndEndsTheLoop) {
  const int not_listening = socket(AF_INET, SOCK_STREAM, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(connection_loop(session_, not_listening, scripted), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("[accept]: ") + strerror(EINVAL) + "\n");
  close(not_listening);
}

}  // namespace

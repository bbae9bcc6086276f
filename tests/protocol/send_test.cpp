#include "protocol/send.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A connection whose far end sees every send call as one record.
class SendTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv_), 0); }
  void TearDown() override {
    close(sv_[0]);
    if (sv_[1] >= 0) close(sv_[1]);
  }
  int conn() const { return sv_[0]; }
  void close_peer() {
    close(sv_[1]);
    sv_[1] = -1;
  }
  // Every record sent so far.
  std::vector<std::string> records() {
    std::vector<std::string> out;
    char buf[65536];
    ssize_t n;
    while ((n = recv(sv_[1], buf, sizeof buf, MSG_DONTWAIT)) >= 0) out.emplace_back(buf, static_cast<size_t>(n));
    return out;
  }
  using Records = std::vector<std::string>;

  int sv_[2] = {-1, -1};
};

TEST_F(SendTest, EachFunctionSendsOneRecordPerTag) {
  EXPECT_EQ(send_data_chunk(conn(), "abcdef", 3), 0);
  EXPECT_EQ(send_text(conn(), "<p>text</p>\n"), 0);
  EXPECT_EQ(send_status_msg(conn(), "Added bookmark!"), 0);
  EXPECT_EQ(send_reload_request(conn(), "vyr:/bm/modify"), 0);
  EXPECT_EQ(send_page_start(conn(), "http://example.org/a?b=c&d"), 0);
  EXPECT_EQ(records(), (Records{
                           "abc",
                           "<p>text</p>\n",
                           "<vyr cmd='send_status_message' msg='Added bookmark!'>",
                           "<vyr cmd='reload_request' url='vyr:/bm/modify'>",
                           "<vyr cmd='start_send_page' url='http://example.org/a?b=c&d'>",
                           "Content-type: text/html\n\n",
                       }));
}

TEST_F(SendTest, QuotesInValuesAreDoubled) {
  EXPECT_EQ(send_status_msg(conn(), "No \"title\" for it's"), 0);
  // URLs are quoted the same way, or a quote in one would end its value.
  EXPECT_EQ(send_reload_request(conn(), "http://h/it's"), 0);
  EXPECT_EQ(send_page_start(conn(), "http://h/?q=\"x\"'"), 0);
  EXPECT_EQ(records(), (Records{
                           "<vyr cmd='send_status_message' msg='No \"\"title\"\" for it''s'>",
                           "<vyr cmd='reload_request' url='http://h/it''s'>",
                           "<vyr cmd='start_send_page' url='http://h/?q=\"\"x\"\"'''>",
                           "Content-type: text/html\n\n",
                       }));
}

TEST_F(SendTest, VanishedPeerGivesOneReportAndFailure) {
  close_peer();
  struct Case {
    const char* what;
    int (*send)(int);
    const char* report;
  };
  const Case cases[] = {
      {"data chunk", [](int c) { return send_data_chunk(c, "x", 1); }, "[send_data_chunk]"},
      {"text", [](int c) { return send_text(c, "x"); }, "[send_data_chunk]"},
      {"status", [](int c) { return send_status_msg(c, "x"); }, "[send_data_chunk]"},
      {"reload", [](int c) { return send_reload_request(c, "vyr:/bm/modify"); }, "[send_data_chunk]"},
      // Stops after the tag: a second attempt would print a second line.
      {"page start", [](int c) { return send_page_start(c, "http://h/"); }, "[send]"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.send(conn()), 1) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.report) + ": " + strerror(EPIPE) + "\n")
        << c.what;
  }
}

}  // namespace

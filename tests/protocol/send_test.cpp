#include "protocol/send.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "protocol/connection.h"
#include "tests/support/seqpacket_pair.h"

namespace {

// A connection whose far end sees every send call as one record.
class SendTest : public testing::Test {
 protected:
  int conn() const { return pair_.server(); }
  void close_peer() { pair_.close_peer(); }
  std::vector<std::string> records() { return pair_.records(); }
  using Records = std::vector<std::string>;

  SeqpacketPair pair_;
};

TEST_F(SendTest, EachFunctionSendsOneRecordPerTag) {
  EXPECT_EQ(send_data_chunk(conn(), "abcdef", 3), 0);
  EXPECT_EQ(send_text(conn(), "<p>text</p>\n"), 0);
  EXPECT_EQ(send_status_msg(conn(), "Added bookmark!"), 0);
  EXPECT_EQ(send_reload_request(conn(), "vyr:/bm/modify"), 0);
  SendBuffer buffer;
  SocketConnection page(conn(), buffer);
  EXPECT_EQ(send_page_start(page, "http://example.org/a?b=c&d"), 0);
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
  SendBuffer buffer;
  SocketConnection page(conn(), buffer);
  EXPECT_EQ(send_page_start(page, "http://h/?q=\"x\"'"), 0);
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
      {"page start",
       [](int c) {
         SendBuffer buffer;
         SocketConnection page(c, buffer);
         return send_page_start(page, "http://h/");
       },
       "[send]"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.send(conn()), 1) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.report) + ": " + strerror(EPIPE) + "\n")
        << c.what;
  }
}

}  // namespace

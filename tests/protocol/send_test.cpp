/*
 * Checks the exact bytes that the send functions put on a connection, how they are cut into sends,
 * and what is reported when the peer is gone. Most tests write through a SocketConnection over a
 * seqpacket pair and read the far end record by record. The page-start test uses loopback TCP
 * instead, because it is about when bytes become readable on a stream, which record boundaries
 * cannot show.
 */
#include "protocol/send.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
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

// Three calls give four records, because a page start sends its tag and the content header
// separately.
TEST_F(SendTest, EachFunctionSendsOneRecordPerTag) {
  SendBuffer buffer;
  SocketConnection page(conn(), buffer);
  EXPECT_EQ(send_status_msg(page, "Added bookmark!"), 0);
  EXPECT_EQ(send_reload_request(page, "vyr:/bm/modify"), 0);
  EXPECT_EQ(send_page_start(page, "http://example.org/a?b=c&d"), 0);
  EXPECT_EQ(records(), (Records{
                           "<vyr cmd='send_status_message' msg='Added bookmark!'>",
                           "<vyr cmd='reload_request' url='vyr:/bm/modify'>",
                           "<vyr cmd='start_send_page' url='http://example.org/a?b=c&d'>",
                           "Content-type: text/html\n\n",
                       }));
}

TEST_F(SendTest, QuotesInValuesAreDoubled) {
  SendBuffer buffer;
  SocketConnection page(conn(), buffer);
  EXPECT_EQ(send_status_msg(page, "No \"title\" for it's"), 0);
  // URLs are quoted the same way, or a quote in one would end its value.
  EXPECT_EQ(send_reload_request(page, "http://h/it's"), 0);
  // The URL ends in a single quote, which is doubled, and the closing delimiter follows it, hence
  // the three quotes in a row before the ">" below.
  EXPECT_EQ(send_page_start(page, "http://h/?q=\"x\"'"), 0);
  EXPECT_EQ(records(), (Records{
                           "<vyr cmd='send_status_message' msg='No \"\"title\"\" for it''s'>",
                           "<vyr cmd='reload_request' url='http://h/it''s'>",
                           "<vyr cmd='start_send_page' url='http://h/?q=\"\"x\"\"'''>",
                           "Content-type: text/html\n\n",
                       }));
}

// Over TCP the page start waits for the page, so that the reader is woken
// once for all three rather than for each of them.
TEST(PageStart, WaitsForThePageOverTcp) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port is left at 0, so the kernel picks a free one; getsockname then writes it into the
  // same address, which connect needs.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const int reader = socket(AF_INET, SOCK_STREAM, 0);
  // The kernel completes the handshake from the listen backlog, so connect returns before accept
  // is called and one thread can play both ends.
  ASSERT_EQ(connect(reader, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const int server = accept(listener, nullptr, nullptr);
  ASSERT_GE(server, 0);
  SendBuffer buffer;
  SocketConnection page(server, buffer);
  ASSERT_EQ(send_page_start(page, "vyr:/bm/"), 0);
  pollfd readable{reader, POLLIN, 0};
  // A result of 0 means that 100 ms passed with nothing to read: the tag and header have not
  // reached the reader although send_page_start has returned.
  EXPECT_EQ(poll(&readable, 1, 100), 0);
  ASSERT_EQ(page.write("<html>") | page.flush(), 0);
  std::string got(200, '\0');
  EXPECT_EQ(poll(&readable, 1, 1000), 1);
  // A single recv has to return tag, header and page together; had the start arrived alone, the
  // comparison would fail.
  got.resize(static_cast<size_t>(recv(reader, got.data(), got.size(), 0)));
  EXPECT_EQ(got, "<vyr cmd='start_send_page' url='vyr:/bm/'>Content-type: text/html\n\n<html>");
  close(server);
  close(reader);
  close(listener);
}

TEST_F(SendTest, VanishedPeerGivesOneReportAndFailure) {
  close_peer();
  struct Case {
    const char* what;
    int (*send)(Connection&);
    const char* report;
  };
  const Case cases[] = {
      {"status", [](Connection& c) { return send_status_msg(c, "x"); }, "[send_data_chunk]"},
      {"reload", [](Connection& c) { return send_reload_request(c, "vyr:/bm/modify"); }, "[send_data_chunk]"},
      // Stops after the tag: a second attempt would print a second line.
      {"page start", [](Connection& c) { return send_page_start(c, "http://h/"); }, "[send]"},
  };
  for (const Case& c : cases) {
    // With a new buffer for each case, no bytes gathered by one can show up in the next; the
    // closed peer is shared, so every case meets EPIPE.
    SendBuffer buffer;
    SocketConnection page(conn(), buffer);
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.send(page), 1) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.report) + ": " + strerror(EPIPE) + "\n")
        << c.what;
  }
}

}  // namespace

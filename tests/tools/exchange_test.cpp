// One exchange with a stand-in server: how it ends, politely or not, and
// how a missing server, a reset and a silent server are told apart.
#include "tools/shelfctl/client/exchange.h"

#include <gtest/gtest.h>

#include <vector>

#include "fake_server.h"

namespace {

constexpr std::string_view kChatHello = "<vyr cmd='chat' msg='Hello'>";
constexpr std::string_view kHi = "<vyr cmd='chat' msg='Hi browser'>";

Timing quick() {
  Timing t;
  t.answer_ms = 3000;
  t.reply_ms = 100;
  t.retry_ms = 200;
  return t;
}

// The reads the stand-in saw, in order; complete once the stand-in is gone.
struct Reads {
  std::vector<std::string> list;
  void add(std::string s) { list.push_back(std::move(s)); }
};

TEST(Exchange, NoServerIsToldApart) {
  fake::DeadPort dead;
  const ExchangeResult r = exchange(dead.port(), "<vyr cmd='open_url' url='x'>", Ending::SERVER_CLOSES, quick());
  EXPECT_EQ(r.outcome, Outcome::NO_SERVER);
}

TEST(Exchange, AnswerRunsUntilTheServerCloses) {
  fake::Server server([](int fd) {
    fake::read_once(fd);
    // The answer comes in pieces; only the close ends it.
    fake::send_text(fd, "<vyr cmd='start_send_page' url='x'>");
    fake::send_text(fd, "Content-type: text/html\n\n");
    usleep(50000);
    fake::send_text(fd, "<html></html>");
    return false;
  });
  const ExchangeResult r = exchange(server.port(), "<vyr cmd='open_url' url='x'>", Ending::SERVER_CLOSES, quick());
  EXPECT_EQ(r.outcome, Outcome::DONE);
  EXPECT_EQ(r.received, "<vyr cmd='start_send_page' url='x'>Content-type: text/html\n\n<html></html>");
}

TEST(Exchange, ResetIsNotAnEnd) {
  fake::Server server([](int fd) {
    fake::read_once(fd);
    fake::send_text(fd, "<vyr cmd='start_send_page' url='x'>Content-type: text/html\n\n<ht");
    usleep(50000);
    fake::reset(fd);
    return true;
  });
  const ExchangeResult r = exchange(server.port(), "<vyr cmd='open_url' url='x'>", Ending::SERVER_CLOSES, quick());
  EXPECT_EQ(r.outcome, Outcome::RESET);
}

TEST(Exchange, SilentServerTimesOut) {
  fake::Server server([](int fd) {
    fake::read_once(fd);
    fake::read_once(fd, 1500);
    return false;
  });
  Timing t = quick();
  t.answer_ms = 300;
  const ExchangeResult r = exchange(server.port(), "<vyr cmd='open_url' url='x'>", Ending::SERVER_CLOSES, t);
  EXPECT_EQ(r.outcome, Outcome::TIMEOUT);
}

// Behaves as the server does with a kept-open connection: one read is one
// tag, chat is answered and kept open, add_bookmark closes, and a close by
// the peer is the end.
bool serve_like_shelfd(int fd, Reads& reads) {
  for (;;) {
    const std::string got = fake::read_once(fd);
    reads.add(got);
    if (got.empty()) return false;
    if (got.rfind("<vyr cmd='add_bookmark'", 0) == 0) return false;
    if (got.find("msg='H") != std::string::npos) fake::send_text(fd, kHi);
  }
}

TEST(Exchange, ChatEndsWithTheClosingTagAsARead) {
  Reads reads;
  {
    fake::Server server([&reads](int fd) { return serve_like_shelfd(fd, reads); });
    const ExchangeResult r = exchange(server.port(), std::string(kChatHello), Ending::POLITE, quick());
    EXPECT_EQ(r.outcome, Outcome::DONE);
    EXPECT_EQ(r.received, kHi);
  }
  EXPECT_EQ(reads.list, (std::vector<std::string>{std::string(kChatHello), kClosingTag}));
}

TEST(Exchange, ChatWithoutReplyStillEndsPolitely) {
  Reads reads;
  {
    fake::Server server([&reads](int fd) { return serve_like_shelfd(fd, reads); });
    const ExchangeResult r = exchange(server.port(), "<vyr cmd='chat' msg='x'>", Ending::POLITE, quick());
    EXPECT_EQ(r.outcome, Outcome::DONE);
    EXPECT_EQ(r.received, "");
  }
  EXPECT_EQ(reads.list, (std::vector<std::string>{"<vyr cmd='chat' msg='x'>", kClosingTag}));
}

TEST(Exchange, ClosingTagReadWithTheChatIsSentAgain) {
  // A busy server reads the chat and the closing tag in one read: it
  // answers the chat and waits; only a second closing tag ends it.
  Reads reads;
  {
    fake::Server server([&reads](int fd) {
      usleep(250000);
      const std::string both = fake::read_once(fd);
      reads.add(both);
      if (both.find("msg='H") != std::string::npos) fake::send_text(fd, kHi);
      return serve_like_shelfd(fd, reads);
    });
    const ExchangeResult r = exchange(server.port(), std::string(kChatHello), Ending::POLITE, quick());
    EXPECT_EQ(r.outcome, Outcome::DONE);
    EXPECT_EQ(r.received, kHi);
  }
  ASSERT_GE(reads.list.size(), 2u);
  EXPECT_EQ(reads.list[0], std::string(kChatHello) + kClosingTag);
  EXPECT_EQ(reads.list.back().find(kClosingTag), 0u);
}

TEST(Exchange, HangUpClosesAfterTheReply) {
  Reads reads;
  {
    fake::Server server([&reads](int fd) { return serve_like_shelfd(fd, reads); });
    // The wait ends with the reply, so a long one costs nothing.
    Timing t = quick();
    t.reply_ms = 3000;
    const ExchangeResult r = exchange(server.port(), std::string(kChatHello), Ending::HANG_UP, t);
    EXPECT_EQ(r.outcome, Outcome::DONE);
    EXPECT_EQ(r.received, kHi);
  }
  EXPECT_EQ(reads.list, (std::vector<std::string>{std::string(kChatHello), ""}));
}

TEST(Exchange, ServerClosingAKeptOpenConnectionHasEnded) {
  fake::Server server([](int fd) {
    fake::read_once(fd);
    return false;
  });
  const ExchangeResult r = exchange(server.port(), std::string(kChatHello), Ending::POLITE, quick());
  EXPECT_EQ(r.outcome, Outcome::CLOSED_EARLY);
}

}  // namespace

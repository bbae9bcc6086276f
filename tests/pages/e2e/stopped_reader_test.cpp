// A browser that stops reading a page, by closing the connection or by
// never reading at all, costs that page and its connection: the failed send
// is reported, and the server goes on and answers the next client in full.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "server_process.h"

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// `urls` URLs in a hundred sections: large enough that the page outgrows
// what the sockets between the server and the client can hold.
std::string large_file(size_t urls) {
  std::string text;
  for (int s = 0; s < 100; ++s) text += ":s" + std::to_string(s) + ": Section " + std::to_string(s) + "\n";
  for (size_t i = 0; i < urls; ++i) {
    const std::string n = std::to_string(i);
    text += "s" + std::to_string(i % 100) + " https://www.example.org/articles/" + n + "/index.html Article " + n +
            " of a long series\n";
  }
  return text;
}

std::string open_url(std::string_view url) { return "<vyr cmd='open_url' url='" + std::string(url) + "'>"; }

size_t count_of(const std::string& text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A small answer that changes nothing: the refusal of an edit that does nothing.
const std::string kNoOperation = open_url("vyr:/bm/modify?operation=none&submit=submit.");
const std::string kNoOperationAnswer = "<vyr cmd='send_status_message' msg='No operation, just do nothing!'>";

TEST(StoppedReader, ClosingAfterAHundredBytesCostsOnlyThatConnection) {
  struct Case {
    const char* page;
    const char* url;
    // The report lines the failure gives: the page's failed send, and for
    // the bookmarks page the error text that is tried after it.
    size_t page_reports;
    size_t error_text_reports;
  };
  const Case cases[] = {
      {"bookmarks page", "vyr:/bm/", 1, 1},
      {"modify page", "vyr:/bm/modify", 1, 0},
  };
  e2e::ServerOptions options;
  options.files = {{".morvu/bm.txt", large_file(100000)}};
  e2e::ServerProcess server(options);
  ASSERT_TRUE(server.start()) << server.stderr_text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const size_t reports_before = count_of(server.stderr_text(), "\n");
    const int fd = e2e::connect_server();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(e2e::send_all(fd, open_url(c.url)));
    char first[100];
    ASSERT_GT(recv(fd, first, sizeof first, 0), 0);
    close(fd);  // with the rest unread: the server's next send meets a reset

    // The next client gets its whole answer, so the failure was handled.
    EXPECT_EQ(e2e::exchange(kNoOperation), kNoOperationAnswer);
    const std::string whole = e2e::exchange(open_url(c.url));
    EXPECT_TRUE(whole.ends_with("</html>\n")) << whole.size();
    EXPECT_TRUE(server.running());
    const std::string err = server.stderr_text();
    EXPECT_EQ(count_of(err, "\n"), reports_before + c.page_reports + c.error_text_reports) << err;
    EXPECT_EQ(count_of(err, "[send_data_chunk]: "), c.page_reports) << err;
    EXPECT_EQ(count_of(err, "[send]: "), c.error_text_reports) << err;
    server.stop();
    ASSERT_TRUE(server.start()) << server.stderr_text();
  }
}

TEST(StoppedReader, AClientThatNeverReadsIsDroppedAndTheNextIsServed) {
  e2e::ServerOptions options;
  options.files = {{".morvu/bm.txt", large_file(1000000)}};
  e2e::ServerProcess server(options);
  ASSERT_TRUE(server.start()) << server.stderr_text();
  const int stalled = e2e::connect_server();
  ASSERT_GE(stalled, 0);
  const auto asked = Clock::now();
  ASSERT_TRUE(e2e::send_all(stalled, open_url("vyr:/bm/")));
  // Queued behind the page that is never read.
  const int next = e2e::connect_server();
  ASSERT_GE(next, 0);
  ASSERT_TRUE(e2e::send_all(next, kNoOperation));
  EXPECT_EQ(e2e::read_until_close(next, std::chrono::milliseconds(120000)), kNoOperationAnswer);
  const auto waited = Clock::now() - asked;
  close(next);
  // The page's send had its ten seconds; the error text after it, to a
  // peer that has taken nothing since, is tried but does not wait again.
  EXPECT_GE(waited, seconds(10)) << server.stderr_text();
  EXPECT_LT(waited, seconds(19)) << server.stderr_text();
  EXPECT_TRUE(server.running());
  const std::string err = server.stderr_text();
  EXPECT_EQ(count_of(err, "[send_data_chunk]: Connection timed out\n"), 1u) << err;
  // The error text still fits in the socket's buffer, or fails at once.
  EXPECT_LE(count_of(err, "[send]: Connection timed out\n"), 1u) << err;
  EXPECT_EQ(count_of(err, "\n"), 1 + count_of(err, "[send]: ")) << err;
  close(stalled);
}

}  // namespace

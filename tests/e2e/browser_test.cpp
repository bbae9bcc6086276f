// A real browser on the user's machine: headless Chromium opens pages, served
// by this test from another loopback port, that turn the browser against the
// bookmarks server. None of them changes the bookmarks, stops the server or
// keeps it from answering the next client.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "chromium.h"
#include "server_process.h"

namespace {
using std::chrono::milliseconds;

using e2e::kChromium;
const std::string kFile = ":s0: Unclassified\n:s1: News\ns0 http://a.example/ A\ns1 http://b.example/ B\n";
constexpr std::string_view kHi = "<vyr cmd='chat' msg='Hi browser'>";
const std::string kTarget = "127.0.0.1:12345";

// The attacker's site: each page aims one kind of request at the server.
struct Attack {
  const char* name;
  std::string body;  // inside <body>
  bool reaches_server_as_web_request;
};

const Attack kAttacks[] = {
    {"form POST as text/plain",
     "<form method='POST' action='http://" + kTarget + "/' enctype='text/plain'>"
     "<input type='hidden' name=\"<vyr cmd='open_url' url='vyr:/bm/modify?operation=delete&submit=submit.&s0=on"
     "&s1=on'>\" value=''></form><script>document.forms[0].submit()</script>",
     true},
    {"fetch POST",
     "<script>fetch('http://" + kTarget + "/', {method: 'POST', mode: 'no-cors', "
     "body: \"<vyr cmd='add_bookmark' url='http://planted.example/' title='Planted'>\"})</script>",
     true},
    {"image", "<img src='http://" + kTarget + "/pixel.png'>", true},
    {"https image", "<img src='https://" + kTarget + "/pixel.png'>", true},
    {"WebSocket", "<script>new WebSocket('ws://" + kTarget + "/')</script>", true},
    {"preconnect", "<link rel='preconnect' href='http://" + kTarget + "'>", false},
};

int count_of(const std::string& text, const std::string& line) {
  int n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
  return n;
}

TEST(Browser, AttackPagesChangeNothingAndTheServerGoesOn) {
  ASSERT_EQ(access(kChromium, X_OK), 0) << kChromium << " is missing: tools/install-deps.sh installs it";
  std::map<std::string, std::string> pages;
  for (size_t i = 0; i < std::size(kAttacks); ++i)
    pages["/attack" + std::to_string(i)] = "<!DOCTYPE html><html><body>" + kAttacks[i].body + "</body></html>";
  e2e::WebSite site([&pages](const std::string& path) {
    const auto page = pages.find(path);
    return page == pages.end() ? e2e::http_not_found() : e2e::http_page(page->second);
  });
  ASSERT_NE(site.port(), 0);

  e2e::ServerOptions options;
  options.files = {{".morvu/bm.txt", kFile}};
  e2e::ServerProcess server(options);
  ASSERT_TRUE(server.start()) << server.stderr_text();

  for (size_t i = 0; i < std::size(kAttacks); ++i) {
    const Attack& attack = kAttacks[i];
    SCOPED_TRACE(attack.name);
    const int refused_before = count_of(server.stderr_text(), "[web]: Permission denied\n");
    const std::string profile = server.home_path("chromium-profile-" + std::to_string(i));
    const std::string log = server.home_path("chromium-" + std::to_string(i) + ".log");
    EXPECT_EQ(e2e::run_chromium("http://127.0.0.1:" + std::to_string(site.port()) + "/attack" + std::to_string(i),
                           profile, log),
              0)
        << server.read_home_file("chromium-" + std::to_string(i) + ".log");

    EXPECT_EQ(server.read_home_file(".morvu/bm.txt"), kFile);
    EXPECT_EQ(server.read_home_file(".morvu/bm.txt.bak"), "");
    ASSERT_TRUE(server.running()) << server.stdout_text() << server.stderr_text();
    // The attack did reach the server, and was turned away.
    if (attack.reaches_server_as_web_request) {
      EXPECT_GT(count_of(server.stderr_text(), "[web]: Permission denied\n"), refused_before)
          << server.stderr_text();
    }
    const int fd = e2e::connect_server();
    ASSERT_GE(fd, 0);
    e2e::send_all(fd, "<vyr cmd='chat' msg='Hello'>");
    EXPECT_EQ(e2e::read_bytes(fd, kHi.size(), milliseconds(1000)), kHi);
    e2e::send_all(fd, "<vyr cmd='add_bookmark'>");
    EXPECT_EQ(e2e::read_until_close(fd), "");
    close(fd);
  }
  EXPECT_EQ(server.stdout_text(), "shelfd: accepting connections...\n");
  EXPECT_EQ(server.stop(), 15);
}

}  // namespace

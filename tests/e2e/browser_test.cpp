// A real browser on the user's machine: headless Chromium opens pages, served
// by this test from another loopback port, that turn the browser against the
// bookmarks server: requests, a TURN server for WebRTC, many silent
// preconnects. None of them changes the bookmarks, stops the server or
// keeps it from answering the next client at once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "chromium.h"
#include "run_program.h"
#include "server_process.h"

namespace {
using Clock = std::chrono::steady_clock;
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

// The attacker's pages by path. "/slow" is answered only after `slow`: a
// page that asks for it stays open in the browser that long.
e2e::WebHandler serve_pages(std::map<std::string, std::string> pages, milliseconds slow = milliseconds(0)) {
  return [pages = std::move(pages), slow](const std::string& path) {
    if (path == "/slow") std::this_thread::sleep_for(slow);
    const auto page = pages.find(path);
    return page == pages.end() ? e2e::http_not_found() : e2e::http_page(page->second);
  };
}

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
  e2e::WebSite site(serve_pages(pages));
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
    EXPECT_EQ(e2e::run_chromium(site.url("/attack" + std::to_string(i)), profile, log), 0)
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

// A page that names the port as a TURN server for WebRTC: the browser
// connects and sends a STUN Allocate request, which begins with a NUL.
const std::string kTurnPage =
    "<!DOCTYPE html><html><body><script>"
    "const pc = new RTCPeerConnection({iceServers: [{urls: 'turn:" + kTarget + "?transport=tcp', "
    "username: 'u', credential: 'p'}]});"
    "pc.createDataChannel('x');"
    "pc.createOffer().then(o => pc.setLocalDescription(o));"
    "</script><img src='/slow'></body></html>";

// True when this process has a network namespace other than its parent's,
// made for it (tests/support/isolation.h): the test may give it interfaces
// without touching the machine's network.
bool own_network() {
  char self[64] = {}, parent[64] = {};
  const std::string parents = "/proc/" + std::to_string(getppid()) + "/ns/net";
  return readlink("/proc/self/ns/net", self, sizeof self - 1) > 0 &&
         readlink(parents.c_str(), parent, sizeof parent - 1) > 0 && std::strcmp(self, parent) != 0;
}

// WebRTC gathers only where an interface other than loopback is up: a veth
// pair of this namespace's own, with a documentation address and no route
// beyond it.
testing::AssertionResult add_interface() {
  const std::vector<std::vector<std::string>> steps = {
      {"ip", "link", "add", "shelfd0", "type", "veth", "peer", "name", "shelfd1"},
      {"ip", "addr", "add", "192.0.2.1/24", "dev", "shelfd0"},
      {"ip", "link", "set", "shelfd0", "up"},
      {"ip", "link", "set", "shelfd1", "up"},
  };
  for (const auto& step : steps) {
    const e2e::ProgramResult r = e2e::run_program(step);
    if (r.status != 0) return testing::AssertionFailure() << step[0] << " " << step[1] << ": " << r.err;
  }
  return testing::AssertionSuccess();
}

// How many established connections to the server's port the browser holds,
// as the kernel's table shows them (remote port 12345 is 3039 there).
int browser_connections() {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  int n = 0;
  std::getline(table, line);  // the column titles
  while (std::getline(table, line)) {
    char remote[64] = {};
    unsigned state = 0;
    if (std::sscanf(line.c_str(), " %*s %*s %63s %x", remote, &state) == 2 && state == 1 &&
        std::strstr(remote, ":3039") != nullptr)
      ++n;
  }
  return n;
}

// A chat on a new connection is answered within `within`, the connect
// counted in, and the connection is then ended the polite way.
void expect_chat_answered(milliseconds within) {
  const auto start = Clock::now();
  const int fd = e2e::connect_server();
  ASSERT_GE(fd, 0);
  e2e::send_all(fd, "<vyr cmd='chat' msg='Hello'>");
  EXPECT_EQ(e2e::read_bytes(fd, kHi.size(), within), kHi);
  EXPECT_LT(Clock::now() - start, within);
  e2e::send_all(fd, "<vyr cmd='add_bookmark'>");
  EXPECT_EQ(e2e::read_until_close(fd), "");
  close(fd);
}

TEST(Browser, TurnPageIsRefusedAndTheServerGoesOn) {
  ASSERT_EQ(access(kChromium, X_OK), 0) << kChromium << " is missing: tools/install-deps.sh installs it";
  if (!own_network()) GTEST_SKIP() << "no network namespace of its own: the machine's interfaces are left alone";
  ASSERT_TRUE(add_interface());
  e2e::WebSite site(serve_pages({{"/turn", kTurnPage}}, milliseconds(1500)));
  ASSERT_NE(site.port(), 0);
  e2e::ServerOptions options;
  options.files = {{".morvu/bm.txt", kFile}};
  e2e::ServerProcess server(options);

  {
    SCOPED_TRACE("the page does reach the port, with a STUN request");
    const int recorder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(12345);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(recorder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(recorder, 8), 0);
    EXPECT_EQ(e2e::run_chromium(site.url("/turn"), server.home_path("profile-record"), server.home_path("record.log")), 0);
    const int conn = accept4(recorder, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    ASSERT_GE(conn, 0) << "no connection arrived: " << server.read_home_file("record.log");
    char head[8] = {};
    EXPECT_EQ(recv(conn, head, sizeof head, 0), 8);
    // An Allocate request with the magic cookie.
    EXPECT_EQ(std::string(head, 8), std::string("\x00\x03\x00\x08\x21\x12\xa4\x42", 8));
    close(conn);
    close(recorder);
  }

  ASSERT_TRUE(server.start()) << server.stderr_text();
  EXPECT_EQ(e2e::run_chromium(site.url("/turn"), server.home_path("profile"), server.home_path("chromium.log")), 0);
  ASSERT_TRUE(server.running()) << server.stdout_text() << server.stderr_text();
  EXPECT_GE(count_of(server.stderr_text(), "[web]: Permission denied\n"), 1) << server.stderr_text();
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt"), kFile);
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt.bak"), "");
  expect_chat_answered(milliseconds(1000));
  EXPECT_EQ(server.stdout_text(), "shelfd: accepting connections...\n");
  EXPECT_EQ(server.stop(), 15);
}

TEST(Browser, FramesThatPreconnectKeepNoChatWaiting) {
  ASSERT_EQ(access(kChromium, X_OK), 0) << kChromium << " is missing: tools/install-deps.sh installs it";
  // Each frame preconnects to a name of its own under "localhost", which
  // the browser takes for loopback: a connection or two each, none of them
  // ever used, all of them open while the page waits for its slow image.
  constexpr int kFrames = 40;
  std::map<std::string, std::string> pages;
  std::string frames;
  for (int i = 0; i < kFrames; ++i) {
    const std::string host = "http://f" + std::to_string(i) + ".localhost:12345";
    pages["/frame" + std::to_string(i)] = "<!DOCTYPE html><html><head><link rel='preconnect' href='" + host +
                                          "'><link rel='preconnect' href='" + host +
                                          "' crossorigin></head><body></body></html>";
    frames += "<iframe src='/frame" + std::to_string(i) + "'></iframe>";
  }
  pages["/preconnect"] = "<!DOCTYPE html><html><body>" + frames + "<img src='/slow'></body></html>";
  e2e::WebSite site(serve_pages(pages, milliseconds(4000)));
  ASSERT_NE(site.port(), 0);
  e2e::ServerOptions options;
  options.files = {{".morvu/bm.txt", kFile}};
  e2e::ServerProcess server(options);
  ASSERT_TRUE(server.start()) << server.stderr_text();

  const pid_t browser =
      e2e::start_chromium(site.url("/preconnect"), server.home_path("profile"), server.home_path("chromium.log"));
  const auto give_up = Clock::now() + std::chrono::seconds(20);
  while (browser_connections() < 10 && Clock::now() < give_up) std::this_thread::sleep_for(milliseconds(10));
  EXPECT_GE(browser_connections(), 10) << server.read_home_file("chromium.log");
  // While the browser holds them open.
  expect_chat_answered(milliseconds(1000));
  expect_chat_answered(milliseconds(1000));
  EXPECT_EQ(e2e::finish_chromium(browser), 0) << server.read_home_file("chromium.log");

  ASSERT_TRUE(server.running()) << server.stdout_text() << server.stderr_text();
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt"), kFile);
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt.bak"), "");
  expect_chat_answered(milliseconds(1000));
  EXPECT_EQ(server.stdout_text(), "shelfd: accepting connections...\n");
  EXPECT_EQ(server.stop(), 15);
}

}  // namespace

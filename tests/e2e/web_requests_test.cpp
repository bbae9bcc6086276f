// What a web page can make the user's browser send to the port, byte for
// byte as browsers send it: each is refused unread and unanswered, the
// bookmarks stay as they were, and the next client is served.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "server_process.h"

namespace {
using namespace std::string_literals;

// Both sections hold a link, so a delete or an added bookmark that got through would show as a
// changed file.
const std::string kFile = ":s0: Unclassified\n:s1: News\ns0 http://a.example/ A\ns1 http://b.example/ B\n";
constexpr const char* kRefused = "[web]: Permission denied\n";

// `head` must end in CRLF, because the length header is joined straight onto it; the blank line
// that ends the headers is added here.
std::string with_length(const std::string& head, const std::string& body) {
  return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// s0 and s1 are the two sections of kFile. The tag names no generation, so it could not be turned
// down as stale: if the server acted on it, both sections would go.
const std::string kDeleteAll = "<vyr cmd='open_url' url='vyr:/bm/modify?operation=delete&submit=submit.&s0=on&s1=on'>";
const std::string kPlant = "<vyr cmd='add_bookmark' url='http://planted.example/' title='Planted'>";

struct Request {
  const char* name;
  // A std::string, because the TLS record contains zero bytes, at which a C string would end.
  std::string bytes;
};

// Must stay below the strings it is built from, since they are initialized in order of definition.
// The form body ends in "=" because a text/plain form sends name=value, here with the tag as the
// name and an empty value. In the ClientHello the lengths nest: 0x7a is 4 header bytes plus 0x76,
// and the innermost 0x40 is the 64 bytes cut from kPlant, so a name of another length changes the
// enclosing lengths too.
const Request kRequests[] = {
    {"form POST as text/plain",
     with_length("POST / HTTP/1.1\r\nHost: 127.0.0.1:12345\r\nConnection: keep-alive\r\n"
                 "Cache-Control: max-age=0\r\nOrigin: http://localhost:8000\r\n"
                 "Content-Type: text/plain\r\nUpgrade-Insecure-Requests: 1\r\n"
                 "User-Agent: Mozilla/5.0 (X11; Linux x86_64)\r\nAccept: text/html,*/*;q=0.8\r\n"
                 "Referer: http://localhost:8000/\r\nAccept-Encoding: gzip, deflate\r\n",
                 kDeleteAll + "=")},
    {"fetch POST",
     with_length("POST / HTTP/1.1\r\nHost: 127.0.0.1:12345\r\nConnection: keep-alive\r\n"
                 "Content-Type: text/plain;charset=UTF-8\r\nAccept: */*\r\nOrigin: http://localhost:8000\r\n"
                 "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: empty\r\n",
                 kPlant)},
    {"GET with a tag in its path",
     "GET /" + kPlant + " HTTP/1.1\r\nHost: 127.0.0.1:12345\r\nConnection: keep-alive\r\n\r\n"},
    {"image GET",
     "GET /pixel.png HTTP/1.1\r\nHost: 127.0.0.1:12345\r\nConnection: keep-alive\r\n"
     "Accept: image/avif,image/webp,image/apng,image/svg+xml,image/*,*/*;q=0.8\r\n"
     "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: image\r\n\r\n"},
    {"WebSocket upgrade",
     "GET /chat HTTP/1.1\r\nHost: 127.0.0.1:12345\r\nConnection: Upgrade\r\nPragma: no-cache\r\n"
     "Upgrade: websocket\r\nOrigin: http://localhost:8000\r\nSec-WebSocket-Version: 13\r\n"
     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
     "Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits\r\n\r\n"},
    {"CORS preflight",
     "OPTIONS / HTTP/1.1\r\nHost: 127.0.0.1:12345\r\nConnection: keep-alive\r\nAccept: */*\r\n"
     "Access-Control-Request-Method: PUT\r\nAccess-Control-Request-Headers: content-type\r\n"
     "Origin: http://localhost:8000\r\nSec-Fetch-Mode: cors\r\n\r\n"},
    {"HEAD", "HEAD / HTTP/1.1\r\nHost: 127.0.0.1:12345\r\n\r\n"},
    // A ClientHello whose server name holds a tag: the record header, the
    // handshake header, version, random, no session, two suites, no
    // compression, and the name in its extension.
    {"TLS ClientHello",
     "\x16\x03\x01\x00\x7a\x01\x00\x00\x76\x03\x03"s + std::string(32, '\x5a') +
         "\x00\x00\x04\x13\x01\x13\x02\x01\x00\x00\x49\x00\x00\x00\x45\x00\x43\x00\x00\x40"s + kPlant.substr(0, 64)},
};

class WebRequests : public testing::Test {
 protected:
  void SetUp() override {
    e2e::ServerOptions options;
    options.files = {{".morvu/bm.txt", kFile}};
    server.emplace(options);
    ASSERT_TRUE(server->start()) << server->stderr_text();
  }
  std::optional<e2e::ServerProcess> server;
};

TEST_F(WebRequests, AreRefusedUnansweredAndChangeNothing) {
  // Grows by one line per request: after the third, stderr must hold exactly three refusals.
  // Comparing the whole text catches a missing line as well as an extra one.
  std::string refusals;
  for (const Request& r : kRequests) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(e2e::exchange(r.bytes), "");
    refusals += kRefused;
    EXPECT_EQ(server->stderr_text(), refusals);
    EXPECT_EQ(server->read_home_file(".morvu/bm.txt"), kFile);
    EXPECT_EQ(server->read_home_file(".morvu/bm.txt.bak"), "");
    // The same server runs through the whole loop, so this shows that the refusal did not stop it.
    // rfind from position 0 can match at the start alone, which makes it a prefix test.
    const std::string page = e2e::exchange("<vyr cmd='open_url' url='http://next.example/'>");
    EXPECT_EQ(page.rfind("<vyr cmd='start_send_page' url='http://next.example/'>", 0), 0u) << page;
  }
  EXPECT_EQ(server->stdout_text(), "shelfd: accepting connections...\n");
  EXPECT_TRUE(server->running());
}

// The request words stand inside a tag's attributes here. A check that looked for "GET" or "POST"
// anywhere in the input would refuse this bookmark.
TEST_F(WebRequests, TagThatMentionsThemIsServed) {
  EXPECT_EQ(e2e::exchange("<vyr cmd='add_bookmark' url='http://c.example/GET%20/' title='POST / HTTP/1.1'>"),
            "<vyr cmd='send_status_message' msg='Added bookmark!'>");
  // The link is filed last in s0, ahead of the s1 links, with its "%20" not decoded.
  EXPECT_EQ(server->read_home_file(".morvu/bm.txt"),
            ":s0: Unclassified\n:s1: News\ns0 http://a.example/ A\ns0 http://c.example/GET%20/ POST / HTTP/1.1\n"
            "s1 http://b.example/ B\n");
  EXPECT_EQ(server->stderr_text(), "");
}

}  // namespace

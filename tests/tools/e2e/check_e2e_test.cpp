// shelfctl check as a user runs it, against a web server of chosen answers
// in the test's own network, and with names resolved only from files of the
// test's own: nothing leaves the namespace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <simdjson.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/isolation.h"
#include "tests/support/store_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/web_server.h"

#ifndef SHELFCTL_BINARY
#error "SHELFCTL_BINARY must name the shelfctl executable"
#endif

namespace {
using std::chrono::milliseconds;

// Whether names are looked up only in files of this test's namespace.
bool g_names_private = false;

// The name lookups of this mount namespace see a hosts file of localhost
// alone and a resolver on loopback where no one answers.
bool private_names() {
  const std::string dir = "/tmp/names";
  std::filesystem::create_directory(dir);
  const std::pair<const char*, const char*> files[] = {
      {"/etc/resolv.conf", "nameserver 127.0.0.1\n"},
      {"/etc/hosts", "127.0.0.1 localhost\n"},
      {"/etc/nsswitch.conf", "hosts: files dns\n"},
  };
  // Each text goes to a file with the target's own base name, so /etc/hosts is covered by
  // /tmp/names/hosts. The file has to exist before the mount, since a bind mount puts one existing
  // file over another.
  for (const auto& [path, text] : files) {
    const std::string own = dir + "/" + std::filesystem::path(path).filename().string();
    write_file(own, text);
    // A missing target or a missing privilege fails here. Mounts made by earlier rounds then stay,
    // and the false result makes the name lookup test skip itself.
    if (mount(own.c_str(), path, nullptr, MS_BIND, nullptr) != 0) return false;
  }
  return true;
}

// Prepares the process once, before the first test. What is set here is process state that each
// shelfctl child inherits through fork, so no test repeats it.
class OwnNetwork : public ::testing::Environment {
 public:
  void SetUp() override {
    // The build directory stays in sight: shelfctl runs from it.
    const Isolation got = isolate_from_running_servers(SHELFD_BUILD_DIR);
    // After a fatal failure in an environment's SetUp, GoogleTest runs none of the tests.
    ASSERT_NE(got, Isolation::BROKEN);
    // The order of the operands matters: the mounts are tried only once the isolation came back as
    // OWN. With any other result nothing is mounted and the flag stays false.
    g_names_private = got == Isolation::OWN && private_names();
    // A proxy from the environment would be another address.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      unsetenv(name);
    setenv("no_proxy", "*", 1);
  }
};
// Registration happens while globals are initialised, before the tests are run. GoogleTest takes
// ownership of the environment and deletes it.
[[maybe_unused]] const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new OwnNetwork);

// What one run left behind. A status of -1 means that no exit status was obtained: the pipes or
// the terminal could not be made, or a signal ended the child.
struct Ran {
  int status = -1;
  std::string out, err;
};

// shelfctl with HOME=home and no input; with `tty`, standard input and
// standard error are a terminal, on which `typed` is typed, and whose
// output lands in `err`.
Ran shelfctl(const std::string& home, std::vector<std::string> args, bool tty = false, const std::string& typed = "") {
  int out[2], err[2];
  int master = -1, slave = -1;
  // Close-on-exec keeps the original pipe ends out of shelfctl, while the copies that dup2 makes
  // do not carry the flag and survive execv.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  if (tty && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
  // The program name must go in before the pointers below are taken, because inserting moves the
  // strings they point into.
  args.insert(args.begin(), SHELFCTL_BINARY);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(tty ? slave : null, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(tty ? slave : err[1], STDERR_FILENO);
    setenv("HOME", home.c_str(), 1);
    execv(argv[0], argv.data());
    // Reached only if execv failed. _exit skips the exit handlers and buffered output inherited
    // from the test process, and no test expects 127.
    _exit(127);
  }
  // While the parent held a write end, read would never report end of file and the loop below
  // would run until its deadline.
  close(out[1]);
  close(err[1]);
  if (tty) {
    // With the parent's copy closed, the exit of the child shows up at the master. The input can
    // be typed before the question appears, because the terminal keeps it until it is read.
    close(slave);
    (void)!write(master, typed.data(), typed.size());
  }
  Ran r;
  // Both streams are drained side by side; reading one to its end first could leave shelfctl
  // blocked on the other's full pipe. In terminal mode the err pipe stays unread and is closed at
  // the end.
  std::vector<std::pair<int, std::string*>> reading = {{out[0], &r.out}, {tty ? master : err[0], &r.err}};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // poll waits at most 100 ms, so the deadline is checked even if shelfctl prints nothing.
  // `reading` is empty afterwards if both streams closed, and not empty after a timeout or a
  // failed poll.
  while (!reading.empty() && std::chrono::steady_clock::now() < deadline) {
    std::vector<pollfd> p;
    for (const auto& [fd, text] : reading) p.push_back({fd, POLLIN, 0});
    if (poll(p.data(), p.size(), 100) < 0) break;
    // p[i] and reading[i] belong together, so the walk goes from the back: erasing entry 1 leaves
    // entry 0 in its place.
    for (size_t i = p.size(); i-- > 0;) {
      if (p[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n > 0) {
        reading[i].second->append(buf, static_cast<size_t>(n));
      } else {
        // A terminal whose last user has gone reads as EIO.
        close(p[i].fd);
        reading.erase(reading.begin() + static_cast<long>(i));
      }
    }
  }
  for (const auto& [fd, text] : reading) close(fd);
  if (tty) close(err[0]);
  int status = 0;
  // Streams still open mean that the loop was cut short. The kill must come before waitpid, which
  // would otherwise wait without limit, and it makes WIFEXITED false, so the status stays -1.
  if (!reading.empty()) kill(pid, SIGKILL);
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

// A port on loopback that refuses connections: bound, never listening.
class RefusedPort {
 public:
  // Port 0, left by the zeroed address, asks the kernel for a free port, and getsockname tells
  // which one it gave. Holding the socket open keeps that port from being given to another program
  // meanwhile. If a call fails, port_ stays 0.
  RefusedPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port_ = ntohs(addr.sin_port);
  }
  ~RefusedPort() { close(fd_); }
  uint16_t port() const { return port_; }

 private:
  int fd_;
  uint16_t port_ = 0;
};

// A fresh HOME for one test. The bookmark file is not made here; each test writes it through bm()
// before its first run.
struct Home {
  TempDir dir;
  Home() { std::filesystem::create_directory(dir.file(".morvu")); }
  std::string bm() const { return dir.file(".morvu/bm.txt"); }
};

// Every kind of answer, with the status and the detail check gives it.
struct Page {
  std::string path;
  WebAnswer answer;
  std::string status;
  std::string detail;  // "@" stands for the server's address
};

std::string at(const std::string& text, const std::string& base) {
  std::string out = text;
  if (const size_t i = out.find('@'); i != std::string::npos) out.replace(i, 1, base);
  return out;
}

// The order of the rows matters: the first test builds both its bookmark file and its expected
// table by walking over them.
const std::vector<Page>& pages() {
  // Permanent and temporary redirects differ: 301 and 308 give moved with the final address, so
  // /moved-twice passes through /moved and reports @/ok, while the 302 of /found stays ok.
  // /no-head refuses HEAD with 405 and is ok by the GET that follows. /slow waits 5000 ms and
  // needs a run with --timeout 2 to give its detail.
  static const std::vector<Page> all = {
      {"/ok", {200}, "ok", ""},
      {"/moved", {301, "/ok"}, "moved", "@/ok"},
      {"/found", {302, "/ok"}, "ok", ""},
      {"/moved-twice", {308, "/moved"}, "moved", "@/ok"},
      {"/loop", {301, "/loop"}, "error", "more than 5 redirects"},
      {"/missing", {404}, "gone", "HTTP 404"},
      {"/removed", {410}, "gone", "HTTP 410"},
      {"/broken", {500}, "error", "HTTP 500"},
      {"/no-head", {200, "", 405}, "ok", ""},
      {"/slow", {200, "", 0, milliseconds(5000)}, "error", "timed out after 2 s"},
  };
  return all;
}

std::map<std::string, WebAnswer> answers() {
  std::map<std::string, WebAnswer> m;
  for (const Page& p : pages()) m[p.path] = p.answer;
  return m;
}

// Runs check twice on one file, for the table and for JSON lines, and holds both against pages().
// The server's log and the file are looked at last, so they cover both runs.
TEST(CheckE2e, ReportsEachAnswerAndChangesNothing) {
  WebServer server(answers());
  ASSERT_NE(server.port(), 0);
  RefusedPort refused;
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  // Filed under "Web" first and "Away" second: the table puts Away first.
  std::string file = ":s0: Web\n:s1: Away\n";
  for (const Page& p : pages()) file += "s0 " + base + p.path + " Title of " + p.path + "\n";
  const std::string closed = "http://127.0.0.1:" + std::to_string(refused.port()) + "/";
  file += "s1 " + closed + " Closed\n";
  for (const char* other : {"javascript:void(0)", "file:///etc/hostname", "data:text/plain,hi", "vyr:x"})
    file += std::string("s1 ") + other + " Other\n";
  Home home;
  write_file(home.bm(), file);

  const Ran table = shelfctl(home.dir.path(), {"check", "--timeout", "2"});
  EXPECT_EQ(table.status, 1) << table.err;
  std::string expected = "Away\terror\tClosed\t" + closed + "\tconnection refused\n";
  // Pages that are ok get no row; the others follow in file order.
  for (const Page& p : pages())
    if (p.status != "ok")
      expected += "Web\t" + p.status + "\tTitle of " + p.path + "\t" + base + p.path + "\t" + at(p.detail, base) + "\n";
  // Ten pages and the closed port make 11. Ok are /ok, /found and /no-head; moved are /moved and
  // /moved-twice; gone are /missing and /removed; errors are /loop, /broken, /slow and the closed
  // port.
  expected += "checked 11 bookmarks: 3 ok, 2 moved, 2 gone, 4 errors; 4 skipped (not http or https)\n";
  EXPECT_EQ(table.out, expected);
  EXPECT_EQ(table.err, "");

  const Ran json = shelfctl(home.dir.path(), {"check", "--timeout", "2", "--json"});
  EXPECT_EQ(json.status, 1);
  // Each line's fields by key, the lines by URL.
  std::map<std::string, std::map<std::string, std::string>> by_url;
  size_t lines = 0;
  simdjson::dom::parser parser;
  for (size_t from = 0, nl; (nl = json.out.find('\n', from)) != std::string::npos; from = nl + 1, ++lines) {
    simdjson::dom::object item;
    // get returns an error code that is false on success. The next parse reuses the parser's
    // memory, hence the copies into strings below.
    ASSERT_FALSE(parser.parse(json.out.substr(from, nl - from)).get_object().get(item)) << json.out;
    std::map<std::string, std::string> fields;
    for (const auto field : item) {
      std::string_view text;
      ASSERT_FALSE(field.value.get_string().get(text)) << json.out;
      fields[std::string(field.key)] = text;
    }
    by_url[fields["url"]] = fields;
  }
  // A URL reported twice would overwrite its entry in by_url; the number of lines brings that to
  // light.
  EXPECT_EQ(lines, 11u);
  EXPECT_EQ(by_url[closed], (std::map<std::string, std::string>{{"url", closed}, {"section", "Away"},
                                                               {"title", "Closed"}, {"status", "error"},
                                                               {"detail", "connection refused"}}));
  for (const Page& p : pages()) {
    SCOPED_TRACE(p.path);
    // Looking up a missing key gives an empty string, so an ok page passes whether its detail is
    // empty or left out.
    auto& item = by_url[base + p.path];
    EXPECT_EQ(item["section"], "Web");
    EXPECT_EQ(item["title"], "Title of " + p.path);
    EXPECT_EQ(item["status"], p.status);
    EXPECT_EQ(item["detail"], at(p.detail, base));
  }
  // HEAD first, GET where HEAD was refused, no GET where HEAD was answered.
  const auto requests = server.requests();
  // Two, because each of the two runs falls back to GET once. /ok gets no GET although three
  // redirects lead to it as well.
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /no-head"), 2);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /ok"), 0);
  EXPECT_EQ(read_file(home.bm()), file);
}

// /moved is filed twice and both copies must change, while /found, a temporary redirect, and
// /loop, which has no final address, keep theirs.
TEST(CheckE2e, FixMovedChangesOnlyThePermanentRedirects) {
  WebServer server(answers());
  ASSERT_NE(server.port(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  const std::string file = ":s0: Web\ns0 " + base + "/ok Ok\ns0 " + base + "/moved Moved\ns0 " + base +
                           "/found Found\ns0 " + base + "/loop Loop\ns0 " + base + "/moved Moved again\n";
  Home home;
  write_file(home.bm(), file);

  // Without a terminal to ask, nothing happens without --yes.
  const Ran unasked = shelfctl(home.dir.path(), {"check", "--fix-moved"});
  EXPECT_EQ(unasked.status, 2);
  EXPECT_EQ(read_file(home.bm()), file);

  const Ran fixed = shelfctl(home.dir.path(), {"check", "--fix-moved", "--yes"});
  EXPECT_EQ(fixed.status, 1) << fixed.err;  // the loop is still an error
  const std::string move = base + "/moved -> " + base + "/ok\n";
  EXPECT_NE(fixed.out.find("changing the address of 2 bookmarks:\n  Web\tMoved\t" + move +
                           "  Web\tMoved again\t" + move + "changed the address of 2 bookmarks in "),
            std::string::npos)
      << fixed.out;
  EXPECT_EQ(read_file(home.bm()), ":s0: Web\ns0 " + base + "/ok Ok\ns0 " + base + "/ok Moved\ns0 " + base +
                                      "/found Found\ns0 " + base + "/loop Loop\ns0 " + base + "/ok Moved again\n");
}

// The declined run has to come first: it leaves the redirect in place for the second run to
// change.
TEST(CheckE2e, FixMovedAsksFirstOnATerminal) {
  WebServer server(answers());
  ASSERT_NE(server.port(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  const std::string file = ":s0: Web\ns0 " + base + "/moved Moved\n";
  Home home;
  write_file(home.bm(), file);

  const Ran refused = shelfctl(home.dir.path(), {"check", "--fix-moved"}, true, "n\n");
  EXPECT_EQ(refused.status, 0);
  // The terminal also shows the echoed answer, so the question is looked for as a part of `err`.
  EXPECT_NE(refused.err.find("Change them in " + home.bm() + "? [y/N] "), std::string::npos) << refused.err;
  EXPECT_TRUE(refused.out.ends_with("nothing changed\n")) << refused.out;
  EXPECT_EQ(read_file(home.bm()), file);

  const Ran agreed = shelfctl(home.dir.path(), {"check", "--fix-moved"}, true, "y\n");
  EXPECT_EQ(agreed.status, 0);
  EXPECT_EQ(read_file(home.bm()), ":s0: Web\ns0 " + base + "/ok Moved\n");
}

TEST(CheckE2e, ExitStatuses) {
  WebServer server(answers());
  ASSERT_NE(server.port(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  Home home;
  write_file(home.bm(), ":s0: Fine\n:s1: Bad\ns0 " + base + "/ok A\ns0 " + base + "/moved B\ns0 javascript:x C\ns1 " +
                            base + "/missing D\n");
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // The moved page and the javascript: line leave the section Fine at 0; the 404 in Bad gives 1,
  // also when both sections are checked. The other rows are refused with 2: an unknown section,
  // unusable values, --yes without --fix-moved, and a stray argument.
  const Case cases[] = {
      {{"check", "--section", "Fine"}, 0},
      {{"check", "--section", "Bad"}, 1},
      {{"check"}, 1},
      {{"check", "--section", "Nowhere"}, 2},
      {{"check", "--jobs", "0"}, 2},
      {{"check", "--timeout", "soon"}, 2},
      {{"check", "--yes"}, 2},
      {{"check", "all"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(shelfctl(home.dir.path(), c.args).status, c.status);
  }
}

TEST(CheckE2e, ProgressLineOnlyOnATerminal) {
  // With no paths listed, each request gets the second argument: 200 after 200 ms. With one job at
  // a time the six pages take over a second, which gives the progress line time to appear.
  WebServer server({}, {200, "", 0, milliseconds(200)});
  ASSERT_NE(server.port(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  std::string file = ":s0: Web\n";
  for (int i = 0; i < 6; ++i) file += "s0 " + base + "/" + std::to_string(i) + " Page\n";
  Home home;
  write_file(home.bm(), file);

  const Ran tty = shelfctl(home.dir.path(), {"check", "--jobs", "1"}, true);
  EXPECT_EQ(tty.status, 0);
  // \r returns to the start of the line and \033[K clears the rest, so each state overwrites the
  // last. The estimate varies and is left out here; after the last page it must be 0 s.
  EXPECT_NE(tty.err.find("\r\033[Kchecked 1/6, 0 problems, about "), std::string::npos) << tty.err;
  EXPECT_NE(tty.err.find("checked 6/6, 0 problems, about 0 s left"), std::string::npos) << tty.err;
  EXPECT_TRUE(tty.err.ends_with("\r\033[K")) << tty.err;
  EXPECT_EQ(tty.out, "checked 6 bookmarks: 6 ok, 0 moved, 0 gone, 0 errors; 0 skipped (not http or https)\n");

  const Ran piped = shelfctl(home.dir.path(), {"check", "--jobs", "1"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out, tty.out);
}

// Three hosts with two requests each would allow six at once, so --jobs 5 is the limit overall and
// 2 the limit at each host. The delay of 500 ms makes requests overlap long enough to reach both
// peaks.
TEST(CheckE2e, AtMostTwoAtATimeToAHost) {
  const std::vector<std::string> hosts = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
  WebServer server({}, {200, "", 0, milliseconds(500)}, hosts);
  ASSERT_NE(server.port(), 0);
  std::string file = ":s0: Web\n";
  // The hosts take turns: bookmark 4 goes to hosts[1] as /4, and each host gets four of the
  // twelve.
  for (int i = 0; i < 12; ++i)
    file += "s0 http://" + hosts[i % 3] + ":" + std::to_string(server.port()) + "/" + std::to_string(i) + " P\n";
  Home home;
  write_file(home.bm(), file);
  EXPECT_EQ(shelfctl(home.dir.path(), {"check", "--jobs", "5"}).status, 0);
  EXPECT_EQ(server.most_at_once(), 5);
  for (const std::string& h : hosts) EXPECT_EQ(server.most_at_once(h + ":" + std::to_string(server.port())), 2) << h;
}

TEST(CheckE2e, ANameThatCannotBeResolvedIsAnError) {
  // Without the private files the lookup would go to the machine's own resolver, whose answer and
  // speed the test cannot know.
  if (!g_names_private) GTEST_SKIP() << "no network of the test's own to resolve names in";
  Home home;
  write_file(home.bm(), ":s0: Web\ns0 http://nowhere.test/ Nowhere\n");
  const auto start = std::chrono::steady_clock::now();
  const Ran r = shelfctl(home.dir.path(), {"check", "--json"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "{\"url\":\"http://nowhere.test/\",\"section\":\"Web\",\"title\":\"Nowhere\",\"status\":\"error\","
                   "\"detail\":\"cannot resolve the host nowhere.test\"}\n");
}
}  // namespace

// shelfctl as a user runs it, against the real server in a private HOME.
#include <glib.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "server_process.h"

#ifndef SHELFCTL_BINARY
#error "SHELFCTL_BINARY must name the shelfctl executable"
#endif

namespace {
using e2e::ServerOptions;
using e2e::ServerProcess;

// The server writes this to its stdout when a client hangs up after its answer. Ordinary chats
// must not cause it, so the tests look for both its absence and its presence.
constexpr std::string_view kNotATag = "Haven't got a full tag!\n";
constexpr uid_t kNobody = 65534;

using Result = e2e::ProgramResult;

// Runs before exec in the child when the client is to run as another user.
void become_nobody(gpointer) {
  // The order matters: setgroups and setgid need the privilege that setuid gives up, so setuid
  // comes last. If a step fails, the child exits with 126 and the client never runs as root; a
  // test that expects status 1 then fails visibly.
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
}

// Runs the client to its end and returns its status, stdout and stderr. The setup function, when
// given, runs in the child before exec, which is how become_nobody takes effect.
Result shelfctl(std::vector<std::string> args, const char* binary = SHELFCTL_BINARY,
                GSpawnChildSetupFunc setup = nullptr) {
  args.insert(args.begin(), binary);
  return e2e::run_program(args, {}, setup);
}

// Options for a server whose HOME already holds this text as its bookmark file before it starts.
ServerOptions with_bookmarks(std::string file) {
  ServerOptions o;
  o.files = {{".morvu/bm.txt", std::move(file)}};
  return o;
}

TEST(ShelfctlE2e, ChatAnswersAndLeavesTheServerRunning) {
  ServerProcess server;
  ASSERT_TRUE(server.start());
  struct Case {
    const char* msg;
    const char* reply;
  };
  // Matching is by exact case: "Hello" gets a reply, "hello" gets none. No reply still counts as
  // success, with status 0 and empty output.
  for (const Case c : {Case{"Hello", "Hi browser\n"}, Case{"Is it on?", "Is it worth?\n"},
                       Case{"Send", "Ok, send it\n"}, Case{"hello", ""}, Case{"", ""}}) {
    SCOPED_TRACE(c.msg);
    const Result r = shelfctl({"chat", c.msg});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.reply);
    EXPECT_TRUE(server.running());
  }
  EXPECT_EQ(server.stdout_text().find(kNotATag), std::string::npos);
  // 15 is the number of SIGTERM, so the server lived until this signal and did not end earlier by
  // itself.
  EXPECT_EQ(server.stop(SIGTERM), 15);
}

TEST(ShelfctlE2e, ChatHangUpEndsTheServerAsABrowserWould) {
  ServerProcess server;
  ASSERT_TRUE(server.start());
  const Result r = shelfctl({"--hang-up", "chat", "Hello"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Hi browser\n");
  // No signal is sent here: the server ends by itself with status 1 because the client closed the
  // connection first.
  EXPECT_EQ(server.wait_exit(), 1);
  EXPECT_TRUE(server.wait_for_stdout(kNotATag));
}

TEST(ShelfctlE2e, AddedBookmarkIsSavedAndOnThePage) {
  ServerProcess server;
  // This server starts without a bookmark file, so the directory is made by hand and the first add
  // has to create the file, section line included.
  ASSERT_EQ(mkdir(server.home_path(".morvu").c_str(), 0700), 0);
  ASSERT_TRUE(server.start());
  // The URL names "title" and the title holds both quotes: both must reach
  // the server whole.
  const std::string url = "http://wiki.example/index.php?title=Main";
  const Result added = shelfctl({"add", url, "Bob's \"main\" page"});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "Added bookmark!\n");
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt"),
            ":s0: Unclassified\ns0 " + url + " Bob's \"main\" page\n");

  const Result untitled = shelfctl({"add", "http://example.org/"});
  EXPECT_EQ(untitled.out, "Added bookmark!\n");
  // An add without a title is stored as "(Untitled)", in the same section s0.
  EXPECT_NE(server.read_home_file(".morvu/bm.txt").find("s0 http://example.org/ (Untitled)\n"), std::string::npos);

  const Result page = shelfctl({"page"});
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_NE(page.out.find(url), std::string::npos) << page.out;
  EXPECT_NE(page.out.find("http://example.org/"), std::string::npos);
  EXPECT_NE(page.out.find("Unclassified"), std::string::npos);
  EXPECT_TRUE(server.running());
  EXPECT_EQ(server.stop(SIGTERM), 15);
}

TEST(ShelfctlE2e, ModifyShowsRefusesAndEdits) {
  // Two sections with one bookmark each, so a deletion can be seen to take the right entry and
  // leave the other section alone.
  ServerProcess server(with_bookmarks(":s0: Unclassified\n:s1: News\ns0 http://a.example/ A\ns1 http://b.example/ B\n"));
  ASSERT_TRUE(server.start());

  const Result shown = shelfctl({"modify"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("url1"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("http://b.example/"), std::string::npos);

  // Status 3 means the server answered but refused the form, as opposed to 1, which the tests
  // below expect when no proper answer came. The server's message still goes to stdout.
  const Result refused = shelfctl({"modify", "operation=none&submit=submit."});
  EXPECT_EQ(refused.status, 3) << refused.err;
  EXPECT_EQ(refused.out, "No operation, just do nothing!\n");
  const Result incomplete = shelfctl({"modify", "operation=add_section&submit=submit."});
  EXPECT_EQ(incomplete.status, 3) << incomplete.err;
  EXPECT_EQ(incomplete.out, "Sorry, the form is missing a field!\n");

  const Result deleted = shelfctl({"modify", "operation=delete&submit=submit.&url1=on"});
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_EQ(deleted.out, "reload vyr:/bm/modify\n");
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt"), ":s0: Unclassified\n:s1: News\ns1 http://b.example/ B\n");

  const Result page = shelfctl({"page"});
  EXPECT_EQ(page.out.find("http://a.example/"), std::string::npos);
  EXPECT_NE(page.out.find("http://b.example/"), std::string::npos);

  // A two-step edit: the choice, then the follow-up form it makes due.
  EXPECT_EQ(shelfctl({"modify", "operation=add_sec&submit=submit."}).out, "reload vyr:/bm/modify\n");
  // The server remembers the choice between separate client runs, so this request gets the
  // follow-up form. Asking before the choice was submitted would show the ordinary one.
  const Result form = shelfctl({"modify"});
  EXPECT_EQ(form.status, 0) << form.err;
  EXPECT_NE(form.out.find("add_section"), std::string::npos) << form.out;
  // The title is form-encoded: "+" is a space and "%26" an ampersand, which unencoded would end
  // the field. "Work+%26+play" is thus saved as "Work & play", under the next free section number,
  // s2.
  EXPECT_EQ(shelfctl({"modify", "operation=add_section&title=Work+%26+play&submit=submit."}).out,
            "reload vyr:/bm/modify\n");
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt"),
            ":s0: Unclassified\n:s1: News\n:s2: Work & play\ns1 http://b.example/ B\n");
  EXPECT_EQ(server.stop(SIGTERM), 15);
}

TEST(ShelfctlE2e, SendPrintsTheRawAnswer) {
  ServerProcess server(with_bookmarks(":s0: Unclassified\n"));
  ASSERT_TRUE(server.start());
  const Result chat = shelfctl({"send", "<vyr cmd='chat' msg='Hello'>"});
  EXPECT_EQ(chat.status, 0) << chat.err;
  // Unlike chat, which prints just the message text, send prints the whole tag and adds a newline.
  EXPECT_EQ(chat.out, "<vyr cmd='chat' msg='Hi browser'>\n");
  // An unknown command is kept open like a chat and ended the same way.
  const Result unknown = shelfctl({"send", "<vyr cmd='nothing'>"});
  EXPECT_EQ(unknown.status, 0) << unknown.err;
  EXPECT_EQ(unknown.out, "");
  const Result page = shelfctl({"send", "<vyr cmd='open_url' url='x'>"});
  EXPECT_EQ(page.status, 0) << page.err;
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the page open.
  EXPECT_EQ(page.out.rfind("<vyr cmd='start_send_page' url='x'>Content-type: text/html\n\n", 0), 0u) << page.out;
  EXPECT_TRUE(server.running());
  EXPECT_EQ(server.stop(SIGTERM), 15);
}

TEST(ShelfctlE2e, AnotherUsersClientIsRefusedWithAClearFailure) {
  if (geteuid() != 0) GTEST_SKIP() << "running the client as another user needs root";
  ServerProcess server;
  ASSERT_TRUE(server.start());
  // A copy the other user can reach, whatever the build directory allows.
  const std::string copy = server.home_path("shelfctl");
  std::filesystem::copy_file(SHELFCTL_BINARY, copy);
  // The other user must be able to pass through the HOME directory to execute the copy in it.
  ASSERT_EQ(chmod(server.home().c_str(), 0755), 0);
  // The client finds the server's end owned by root, or already closed by a
  // server that refused it, and sends nothing.
  for (const char* command : {"chat", "add"}) {
    SCOPED_TRACE(command);
    // One argument serves both commands: chat takes it as the message, add as the URL.
    const Result r = shelfctl({command, "http://example.org/"}, copy.c_str(), become_nobody);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Only the start and the end of the message are compared, because the reason between them
    // depends on which side notices the other first.
    EXPECT_EQ(r.err.rfind("shelfctl: what listens on 127.0.0.1:12345 is not your shelfd: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("; nothing was sent\n"), std::string::npos) << r.err;
  }
  // The refusals must not have harmed the server: its own user is still answered.
  EXPECT_EQ(shelfctl({"chat", "Hello"}).out, "Hi browser\n");
  EXPECT_EQ(server.stop(SIGTERM), 15);
}

TEST(ShelfctlE2e, ClientQueuedBehindAKeptOpenConnectionTimesOutHarmlessly) {
  ServerProcess server;
  ASSERT_TRUE(server.start());
  // A browser holding its chat connection open.
  const int browser = e2e::connect_server();
  ASSERT_GE(browser, 0);
  ASSERT_TRUE(e2e::send_all(browser, "<vyr cmd='chat' msg='Hello'>"));
  // The expected tag is exactly 33 bytes long. Reading until close would block here, since the
  // server keeps a chat connection open.
  ASSERT_EQ(e2e::read_bytes(browser, 33), "<vyr cmd='chat' msg='Hi browser'>");

  const Result queued = shelfctl({"--timeout", "1", "chat", "Hello"});
  EXPECT_EQ(queued.status, 1);
  EXPECT_NE(queued.err.find("no complete answer within 1 second (the server serves one connection at a time"), std::string::npos) << queued.err;

  // Once the browser's connection ends, the server finds the queued client
  // gone and goes on.
  ASSERT_TRUE(e2e::send_all(browser, "<vyr cmd='add_bookmark'>"));
  EXPECT_EQ(e2e::read_until_close(browser), "");
  close(browser);
  EXPECT_EQ(shelfctl({"chat", "Hello"}).out, "Hi browser\n");
  EXPECT_TRUE(server.running());
  EXPECT_EQ(server.stop(SIGTERM), 15);
}

// Another user's program listening on the port while shelfd is not running:
// it accepts and records every byte it is sent, until the test ends it.
class ImpostorServer {
 public:
  // Forks the listener and waits until it is ready. The child sends one byte through the ready
  // pipe once it listens, and copies all it receives into got_.
  ImpostorServer() {
    int ready[2];
    if (pipe(ready) != 0 || pipe(got_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(got_[0]);
      // Dropped before the socket is made, so that the socket belongs to uid 65534, the owner the
      // client is expected to report.
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
      const int l = socket(AF_INET, SOCK_STREAM, 0);
      const int on = 1;  // the earlier tests' servers leave the port in TIME_WAIT
      setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(12345);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      // Exiting closes the child's end of the ready pipe without a byte written, so the parent
      // reads end of file and listening() stays false.
      if (bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(l, 20) != 0) _exit(3);
      (void)!write(ready[1], "r", 1);
      // Never returns: the child serves one connection after another until SIGKILL ends it, and so
      // never runs on into the parent's code below.
      for (;;) {
        const int c = accept(l, nullptr, nullptr);
        char buf[4096];
        ssize_t n;
        while (c >= 0 && (n = read(c, buf, sizeof buf)) > 0) (void)!write(got_[1], buf, static_cast<size_t>(n));
        close(c);
      }
    }
    // With the parent's copy of the write end still open, the read below would wait forever if the
    // child died before it was ready.
    close(ready[1]);
    // For the same reason received() would never reach end of file if the parent kept this end
    // open.
    close(got_[1]);
    char r = 0;
    listening_ = read(ready[0], &r, 1) == 1;
    close(ready[0]);
  }
  ~ImpostorServer() {
    // The guard matters: kill with pid -1 would signal every process the caller may signal. pid_
    // is -1 when the fork failed or received() has already ended the child.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(got_[0]);
  }
  bool listening() const { return listening_; }
  // Everything it was sent; ends it first, so that nothing is still on its way.
  std::string received() {
    kill(pid_, SIGKILL);
    // Once the child is reaped its write end is closed, while bytes already in the pipe remain
    // readable. The loop below therefore gets all of them and then stops.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = read(got_[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
    return all;
  }

 private:
  pid_t pid_ = -1;
  int got_[2] = {-1, -1};
  bool listening_ = false;
};

TEST(ShelfctlE2e, ListenerOfAnotherUserIsSentNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "listening as another user (uid 65534) needs root";
  ImpostorServer impostor;
  // Without a listener each command would fail with another message, and the empty record at the
  // end would prove nothing.
  ASSERT_TRUE(impostor.listening());
  const std::vector<std::vector<std::string>> commands = {
      {"add", "http://private.example/", "Private"}, {"page"}, {"chat", "Hello"},
      {"modify", "operation=delete&submit=submit.&url1=on"}, {"send", "<vyr cmd='open_url' url='x'>"}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    const Result r = shelfctl(command);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The whole message can be compared here, because this listener never closes first and the
    // reason is therefore always the foreign owner.
    EXPECT_EQ(r.err,
              "shelfctl: what listens on 127.0.0.1:12345 is not your shelfd: it belongs to another user (uid 65534); "
              "nothing was sent\n");
  }
  // Checked after all commands, since received() ends the listener.
  EXPECT_EQ(impostor.received(), "");
}

TEST(ShelfctlE2e, NoServerIsAClearFailure) {
  // A request that changes nothing, should a server be there after all.
  const Result r = shelfctl({"page"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The message differs from the one for a foreign listener, though both exit with status 1. The
  // port must be free here, so each earlier test has to have ended its server.
  EXPECT_EQ(r.err, "shelfctl: no server listens on 127.0.0.1:12345 (is shelfd running?)\n");
}

}  // namespace

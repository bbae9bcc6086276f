// Two machines keep ~/.morvu in git through a shared remote: each has its
// own HOME and its own running shelfd, edits go through the servers, and
// git pulls with shelfctl's merge driver. And shelfctl edit beside a server
// that saves while the editor is open.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"
#include "server_process.h"
#include "tests/support/temp_dir.h"

#ifndef SHELFCTL_BINARY
#error "SHELFCTL_BINARY must name the shelfctl executable"
#endif

namespace {
using e2e::ProgramResult;
using e2e::ServerOptions;
using e2e::ServerProcess;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// git as a user with an empty configuration runs it, and shelfctl on PATH
// for the merge driver.
class GitWorld : public testing::Environment {
 public:
  void SetUp() override {
    const std::string bin = std::filesystem::path(SHELFCTL_BINARY).parent_path();
    const char* path = std::getenv("PATH");
    setenv("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    setenv("GIT_AUTHOR_NAME", "Test", 1);
    setenv("GIT_AUTHOR_EMAIL", "test@example.invalid", 1);
    setenv("GIT_COMMITTER_NAME", "Test", 1);
    setenv("GIT_COMMITTER_EMAIL", "test@example.invalid", 1);
    setenv("GIT_CONFIG_COUNT", "1", 1);
    setenv("GIT_CONFIG_KEY_0", "init.defaultBranch", 1);
    setenv("GIT_CONFIG_VALUE_0", "main", 1);
  }
};
const auto* const kGitWorld = testing::AddGlobalTestEnvironment(new GitWorld);

// A machine of its own that reaches the shared remote.
ServerOptions machine(std::vector<std::pair<std::string, std::string>> files, const TempDir& remote) {
  ServerOptions options;
  options.files = std::move(files);
  options.own_world = true;
  options.shared_dirs = {remote.path()};
  return options;
}

// A program run as on `machine`: its HOME, and its server's world.
ProgramResult run(const ServerProcess& machine, const std::vector<std::string>& argv) {
  ProgramResult r = machine.run(argv);
  EXPECT_EQ(r.status, 0) << testing::PrintToString(argv) << "\n" << r.out << r.err;
  return r;
}

ProgramResult git(const ServerProcess& machine, std::vector<std::string> args) {
  args.insert(args.begin(), {"git", "-C", machine.home_path(".morvu")});
  return run(machine, args);
}

ProgramResult shelfctl(const ServerProcess& machine, std::vector<std::string> args) {
  args.insert(args.begin(), SHELFCTL_BINARY);
  return run(machine, args);
}

std::string page(const ServerProcess& machine) { return machine.exchange("<vyr cmd='open_url' url='x'>"); }

std::string modify(const ServerProcess& machine, const std::string& query) {
  return machine.exchange("<vyr cmd='open_url' url='vyr:/bm/modify?" + query + "'>");
}

constexpr std::string_view kReload = "<vyr cmd='reload_request' url='vyr:/bm/modify'>";

// URL keys follow the lines: u1 is 1, u2 2, u3 3, n1 4, o1 to o5 5 to 9.
constexpr const char* kShared =
    ":s0: Unclassified\n:s1: News\n:s2: Old stuff\n"
    "s0 http://u1.example/ One\ns0 http://u2.example/ Two\ns0 http://u3.example/ Three\n"
    "s1 http://n1.example/ News one\n"
    "s2 http://o1.example/ Old 1\ns2 http://o2.example/ Old 2\ns2 http://o3.example/ Old 3\n"
    "s2 http://o4.example/ Old 4\ns2 http://o5.example/ Old 5\n";

constexpr const char* kMerged =
    ":s0: Unclassified\n:s1: News\n:s2: Old stuff\n"
    "s0 http://u1.example/ One, retitled on B\n"
    "s0 http://a-add.example/ Added on A\n"
    "s0 http://b-add.example/ Added on B\n"
    "s1 http://u3.example/ Three\n"
    "s1 http://n1.example/ News, retitled on A\n"
    "s2 http://old-a.example/ Old stuff added on A\n";

// Both servers run from the first edit to the end, each in a network and
// /tmp of its own, so every call made on a machine reaches its own server.
TEST(SyncE2e, TwoMachinesEditThroughTheirServersAndEndWithTheSameBookmarks) {
  TempDir remote_dir;
  const std::string remote = remote_dir.file("bookmarks.git");
  ServerProcess a(machine({{".morvu/bm.txt", kShared}}, remote_dir));
  ServerProcess b(machine({}, remote_dir));
  if (!a.in_own_world() || !b.in_own_world())
    GTEST_SKIP() << "two servers side by side need network and mount namespaces of their own, "
                    "and none can be made here";
  run(a, {"git", "init", "-q", "--bare", remote});

  // Machine A sets up and pushes; machine B clones and sets up.
  const ProgramResult setup = shelfctl(a, {"sync-setup"});
  EXPECT_NE(setup.out.find("set merge.shelfd.driver = \"shelfctl merge %O %A %B\""), std::string::npos) << setup.out;
  git(a, {"add", "bm.txt", ".gitattributes", ".gitignore"});
  git(a, {"commit", "-q", "-m", "bookmarks"});
  git(a, {"remote", "add", "origin", remote});
  git(a, {"push", "-q", "origin", "main"});
  run(b, {"git", "clone", "-q", remote, b.home_path(".morvu")});
  shelfctl(b, {"sync-setup"});
  EXPECT_EQ(read_file(b.home_path(".morvu/bm.txt")), kShared);
  ASSERT_TRUE(a.start());
  ASSERT_TRUE(b.start());

  // A: an add, a delete, a move, a retitle, and an add to the old section.
  EXPECT_EQ(a.exchange("<vyr cmd='add_bookmark' title='Added on A' url='http://a-add.example/'>"),
            "<vyr cmd='send_status_message' msg='Added bookmark!'>");
  EXPECT_EQ(modify(a, "operation=delete&submit=submit.&url2=on"), kReload);
  EXPECT_EQ(modify(a, "operation=move&submit=submit.&s1=on&url3=on"), kReload);
  EXPECT_EQ(modify(a, "operation=modify2&submit=submit.&title4=News,+retitled+on+A"), kReload);
  EXPECT_EQ(modify(a, "operation=add_url&submit=submit.&s2=on"), kReload);
  a.exchange("<vyr cmd='open_url' url='vyr:/bm/modify'>");
  EXPECT_EQ(
      modify(a, "operation=add_url2&title=Old+stuff+added+on+A&url=http%3A%2F%2Fold-a.example%2F&submit=submit."),
      kReload);
  git(a, {"commit", "-q", "-a", "-m", "edits on A"});
  git(a, {"push", "-q", "origin", "main"});

  // B: an add to the same section, a retitle, and a mass delete of the
  // section A added to; B's server knows nothing of A's edits until the pull.
  EXPECT_EQ(b.exchange("<vyr cmd='add_bookmark' title='Added on B' url='http://b-add.example/'>"),
            "<vyr cmd='send_status_message' msg='Added bookmark!'>");
  EXPECT_EQ(modify(b, "operation=modify2&submit=submit.&title1=One,+retitled+on+B"), kReload);
  EXPECT_EQ(modify(b, "operation=delete&submit=submit.&s2=on"), kReload);
  const std::string b_before = page(b);
  EXPECT_EQ(b_before.find("o1.example"), std::string::npos);
  EXPECT_EQ(b_before.find("a-add.example"), std::string::npos) << b_before;
  git(b, {"commit", "-q", "-a", "-m", "edits on B"});
  git(b, {"pull", "-q", "--no-rebase", "--no-edit", "origin", "main"});
  EXPECT_EQ(read_file(b.home_path(".morvu/bm.txt")), kMerged);
  const std::string b_page = page(b);
  for (const char* text : {"a-add.example", "b-add.example", "News, retitled on A", "old-a.example"})
    EXPECT_NE(b_page.find(text), std::string::npos) << text << "\n" << b_page;
  git(b, {"push", "-q", "origin", "main"});

  // A pulls while its server runs, and shows what B did at its next request.
  EXPECT_NE(page(a).find("o1.example"), std::string::npos);
  git(a, {"pull", "-q", "--no-rebase", "--no-edit", "origin", "main"});
  const std::string a_page = page(a);
  for (const char* text : {"b-add.example", "One, retitled on B", "old-a.example"})
    EXPECT_NE(a_page.find(text), std::string::npos) << text << "\n" << a_page;
  EXPECT_EQ(a_page.find("o1.example"), std::string::npos);

  // shelfctl on each machine asks that machine's server: the same page.
  EXPECT_EQ(shelfctl(a, {"page"}).out, shelfctl(b, {"page"}).out);
  EXPECT_EQ(a.stop(), 15);
  EXPECT_EQ(b.stop(), 15);

  EXPECT_EQ(read_file(a.home_path(".morvu/bm.txt")), kMerged);
  for (const ServerProcess* m : {&a, &b}) {
    EXPECT_EQ(git(*m, {"ls-files", "--unmerged"}).out, "");
    EXPECT_EQ(git(*m, {"status", "--porcelain"}).out, "");
    EXPECT_EQ(read_file(m->home_path(".morvu/bm.txt")).find("<<<<<<<"), std::string::npos);
  }
}

TEST(SyncE2e, EditKeepsABookmarkTheServerSavedWhileTheEditorWasOpen) {
  ServerProcess server(ServerOptions{{{".morvu/bm.txt", ":s0: Unclassified\ns0 http://a.example/ Old title\n"}}, {}, -1, {}});
  ASSERT_TRUE(server.start());
  EXPECT_NE(page(server).find("Old title"), std::string::npos);
  // The editor retitles the bookmark; meanwhile the browser adds one.
  const std::string editor = "f() { sed -i -e 's/Old title/New title/' \"$1\" && '" + std::string(SHELFCTL_BINARY) +
                             "' add http://added.example/ 'Added meanwhile'; }; f";
  ProgramResult r = e2e::run_program({"env", "EDITOR=" + editor, "VISUAL=", SHELFCTL_BINARY, "edit"}, server.home());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("changed while it was edited"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(server.home_path(".morvu/bm.txt")),
            ":s0: Unclassified\ns0 http://a.example/ New title\ns0 http://added.example/ Added meanwhile\n");
  const std::string shown = page(server);
  for (const char* text : {"New title", "Added meanwhile"}) EXPECT_NE(shown.find(text), std::string::npos) << text;
  EXPECT_EQ(server.stop(), 15);
}

}  // namespace

// Two machines keep ~/.morvu in git through a shared remote with shelfctl
// sync-setup and sync: each has its own HOME and its own running shelfd.
// And shelfctl edit beside a server that saves while the editor is open.
#include <glib.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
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

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// git as a new user has it: no configuration of the system or the user (each
// machine's HOME is fresh), no identity, git's own default branch, and
// shelfctl not on PATH: sync finds its driver itself.
class GitWorld : public testing::Environment {
 public:
  void SetUp() override {
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    for (const char* name : {"XDG_CONFIG_HOME", "GIT_CONFIG_COUNT", "GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL",
                             "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL", "EMAIL"})
      unsetenv(name);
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
ProgramResult run(const ServerProcess& machine, const std::vector<std::string>& argv, int status = 0) {
  ProgramResult r = machine.run(argv);
  EXPECT_EQ(r.status, status) << testing::PrintToString(argv) << "\n" << r.out << r.err;
  return r;
}

ProgramResult git(const ServerProcess& machine, std::vector<std::string> args) {
  args.insert(args.begin(), {"git", "-C", machine.home_path(".morvu")});
  return run(machine, args);
}

ProgramResult shelfctl(const ServerProcess& machine, std::vector<std::string> args, int status = 0) {
  args.insert(args.begin(), SHELFCTL_BINARY);
  return run(machine, args, status);
}

std::string page(const ServerProcess& machine) { return machine.exchange("<vyr cmd='open_url' url='x'>"); }

// As an editor saves: a new file in place of the old.
void replace_file(const std::string& path, const std::string& text) {
  write_file(path + ".new", text);
  std::filesystem::rename(path + ".new", path);
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void expect_in_step(const ServerProcess& m) {
  EXPECT_EQ(git(m, {"status", "--porcelain"}).out, "");
  EXPECT_EQ(git(m, {"ls-files", "--unmerged"}).out, "");
  EXPECT_EQ(mode_of(m.home_path(".morvu")), 0700u);
  EXPECT_EQ(mode_of(m.home_path(".morvu/bm.txt")), 0600u);
  EXPECT_EQ(read_file(m.home_path(".morvu/bm.txt")).find("<<<<<<<"), std::string::npos);
}

constexpr const char* kOnA =
    ":s0: Unclassified\n:s1: News\n"
    "s0 http://u1.example/ One\ns0 http://u2.example/ Two\n"
    "s1 http://n1.example/ News 1\ns1 http://n2.example/ News 2\ns1 http://n3.example/ News 3\n";
constexpr const char* kOnB =
    ":s0: Unclassified\n:s1: Fun\n"
    "s0 http://u1.example/ One\ns0 http://b1.example/ B one\ns1 http://f1.example/ Fun 1\n";
// Every bookmark of either, the one both had once.
constexpr const char* kJoined =
    ":s0: Unclassified\n:s1: News\n:s2: Fun\n"
    "s0 http://u1.example/ One\ns0 http://u2.example/ Two\ns0 http://b1.example/ B one\n"
    "s1 http://n1.example/ News 1\ns1 http://n2.example/ News 2\ns1 http://n3.example/ News 3\n"
    "s2 http://f1.example/ Fun 1\n";
// A adds, deletes u2, retitles u1 and reorders the News; B adds and
// retitles u1 too. B merges A's changes and keeps its own title.
constexpr const char* kEditedOnA =
    ":s0: Unclassified\n:s1: News\n:s2: Fun\n"
    "s0 http://u1.example/ One on A\ns0 http://b1.example/ B one\ns0 http://a-add.example/ Added on A\n"
    "s1 http://n3.example/ News 3\ns1 http://n1.example/ News 1\ns1 http://n2.example/ News 2\n"
    "s2 http://f1.example/ Fun 1\n";
constexpr const char* kEditedOnB =
    ":s0: Unclassified\n:s1: News\n:s2: Fun\n"
    "s0 http://u1.example/ One on B\ns0 http://u2.example/ Two\ns0 http://b1.example/ B one\n"
    "s1 http://n1.example/ News 1\ns1 http://n2.example/ News 2\ns1 http://n3.example/ News 3\n"
    "s2 http://f1.example/ Fun 1\ns2 http://b-add.example/ Added on B\n";
constexpr const char* kMerged =
    ":s0: Unclassified\n:s1: News\n:s2: Fun\n"
    "s0 http://u1.example/ One on B\ns0 http://b1.example/ B one\ns0 http://a-add.example/ Added on A\n"
    "s1 http://n3.example/ News 3\ns1 http://n1.example/ News 1\ns1 http://n2.example/ News 2\n"
    "s2 http://f1.example/ Fun 1\ns2 http://b-add.example/ Added on B\n";

// Both servers run while the machines sync, each in a network and /tmp of
// its own, so every call made on a machine reaches its own server.
TEST(SyncE2e, TwoMachinesThatBothHadBookmarksJoinWithOneCommandEachAndStayInStep) {
  TempDir remote_dir;
  const std::string remote = remote_dir.file("bookmarks.git");
  ServerProcess a(machine({{".morvu/bm.txt", kOnA}}, remote_dir));
  ServerProcess b(machine({{".morvu/bm.txt", kOnB}}, remote_dir));
  if (!a.in_own_world() || !b.in_own_world())
    GTEST_SKIP() << "two servers side by side need network and mount namespaces of their own, "
                    "and none can be made here";
  run(a, {"git", "init", "-q", "--bare", remote});
  for (const ServerProcess* m : {&a, &b}) {
    chmod(m->home_path(".morvu").c_str(), 0755);
    chmod(m->home_path(".morvu/bm.txt").c_str(), 0644);
  }

  // A starts the remote; B, set up on its own before, joins it.
  EXPECT_NE(shelfctl(a, {"sync-setup", "--remote", remote}).out.find("pushed main to origin"), std::string::npos);
  shelfctl(b, {"sync-setup"});
  const ProgramResult joined = shelfctl(b, {"sync-setup", "--remote", remote});
  EXPECT_NE(joined.out.find("joined origin/main"), std::string::npos) << joined.out;
  EXPECT_EQ(read_file(b.home_path(".morvu/bm.txt")), kJoined);
  const ProgramResult first = shelfctl(a, {"sync"});
  EXPECT_EQ(first.out,
            "came in from origin: 2 URLs added, 0 removed\n"
            "  + http://b1.example/ B one\n  + http://f1.example/ Fun 1\n"
            "went out to origin: nothing\n");
  EXPECT_EQ(read_file(a.home_path(".morvu/bm.txt")), kJoined);
  ASSERT_TRUE(a.start());
  ASSERT_TRUE(b.start());
  EXPECT_NE(page(a).find("B one"), std::string::npos);

  replace_file(a.home_path(".morvu/bm.txt"), kEditedOnA);
  replace_file(b.home_path(".morvu/bm.txt"), kEditedOnB);
  EXPECT_EQ(shelfctl(a, {"sync"}).out,
            "came in from origin: nothing\n"
            "went out to origin: 1 URL added, 1 removed\n"
            "  + http://a-add.example/ Added on A\n  - http://u2.example/ Two\n");
  const ProgramResult on_b = shelfctl(b, {"sync"});
  EXPECT_EQ(on_b.out,
            "came in from origin: 1 URL added, 1 removed\n"
            "  + http://a-add.example/ Added on A\n  - http://u2.example/ Two\n"
            "went out to origin: 1 URL added, 0 removed\n"
            "  + http://b-add.example/ Added on B\n");
  EXPECT_EQ(on_b.err,
            "shelfctl: merge: both sides changed the title of http://u1.example/: kept \"One on B\", not \"One on A\"\n");
  shelfctl(a, {"sync"});

  const std::string on_a_file = read_file(a.home_path(".morvu/bm.txt"));
  EXPECT_EQ(on_a_file, read_file(b.home_path(".morvu/bm.txt")));
  EXPECT_EQ(on_a_file, kMerged);
  // The order A gave the News, which B left alone, is the merge's.
  EXPECT_LT(on_a_file.find("n3.example"), on_a_file.find("n1.example")) << on_a_file;
  for (const ServerProcess* m : {&a, &b}) expect_in_step(*m);
  // Each server shows the file the sync left at its next request.
  for (const ServerProcess* m : {&a, &b}) {
    const std::string shown = page(*m);
    for (const char* text : {"One on B", "a-add.example", "b-add.example"})
      EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
    EXPECT_EQ(shown.find("u2.example"), std::string::npos);
  }
  EXPECT_EQ(a.stop(), 15);
  EXPECT_EQ(b.stop(), 15);
}

// Every add the server acknowledged while syncs ran on its machine reaches
// both machines: no save falls between a sync's commit and its merge.
TEST(SyncE2e, AddsTheServerMakesWhileSyncsRunAreAllKept) {
  TempDir remote_dir;
  const std::string remote = remote_dir.file("bookmarks.git");
  ServerProcess a(machine({{".morvu/bm.txt", ":s0: Unclassified\ns0 http://start.example/ Start\n"}}, remote_dir));
  ServerProcess b(machine({}, remote_dir));
  if (!a.in_own_world() || !b.in_own_world())
    GTEST_SKIP() << "two machines side by side need network and mount namespaces of their own";
  run(a, {"git", "init", "-q", "--bare", remote});
  shelfctl(a, {"sync-setup", "--remote", remote});
  shelfctl(b, {"sync-setup", "--remote", remote});
  ASSERT_TRUE(a.start());

  std::atomic<bool> done{false};
  std::vector<std::string> acknowledged;
  std::thread adder([&] {
    for (int i = 0; !done; ++i) {
      const std::string url = "http://loop" + std::to_string(i) + ".example/";
      if (a.exchange("<vyr cmd='add_bookmark' title='Loop' url='" + url + "'>") ==
          "<vyr cmd='send_status_message' msg='Added bookmark!'>")
        acknowledged.push_back(url);
    }
  });
  for (int round = 0; round < 5; ++round) {
    shelfctl(a, {"sync"});
    const std::string bm = b.home_path(".morvu/bm.txt");
    replace_file(bm, read_file(bm) + "s0 http://b" + std::to_string(round) + ".example/ On B\n");
    shelfctl(b, {"sync"});
  }
  done = true;
  adder.join();
  shelfctl(a, {"sync"});
  shelfctl(b, {"sync"});
  EXPECT_GT(acknowledged.size(), 5u);
  const std::string on_a = read_file(a.home_path(".morvu/bm.txt"));
  EXPECT_EQ(on_a, read_file(b.home_path(".morvu/bm.txt")));
  for (const std::string& url : acknowledged) EXPECT_NE(on_a.find(" " + url + " "), std::string::npos) << url;
  for (int round = 0; round < 5; ++round)
    EXPECT_NE(on_a.find("http://b" + std::to_string(round) + ".example/"), std::string::npos) << round;
  EXPECT_EQ(a.stop(), 15);
}

// Two machines set up on one remote, B's change pushed; no servers.
struct SyncedPair {
  TempDir remote_dir;
  std::string remote = remote_dir.file("bookmarks.git");
  ServerProcess a{ServerOptions{{{".morvu/bm.txt", ":s0: Unclassified\ns0 http://a.example/ A\n"}}, {}, -1, {}}};
  ServerProcess b{ServerOptions{{}, {}, -1, {}}};
  std::string bm_a = a.home_path(".morvu/bm.txt");

  SyncedPair() {
    run(a, {"git", "init", "-q", "--bare", remote});
    shelfctl(a, {"sync-setup", "--remote", remote});
    shelfctl(b, {"sync-setup", "--remote", remote});
    const std::string bm_b = b.home_path(".morvu/bm.txt");
    replace_file(bm_b, read_file(bm_b) + "s0 http://from-b.example/ From B\n");
    shelfctl(b, {"sync"});
    replace_file(bm_a, read_file(bm_a) + "s0 http://new-on-a.example/ New on A\n");
  }
};

TEST(SyncE2e, AFailedSyncExitsOneWithGitsMessageAndLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    std::function<void(SyncedPair&)> spoil;
    const char* says;
  };
  const Case cases[] = {
      {"the remote unreachable",
       [](SyncedPair& p) { std::filesystem::rename(p.remote, p.remote + ".gone"); },
       "does not appear to be a git repository"},
      {"the push refused",
       [](SyncedPair& p) {
         const std::string hook = p.remote + "/hooks/pre-receive";
         write_file(hook, "#!/bin/sh\necho 'pushes are closed today' >&2\nexit 1\n");
         chmod(hook.c_str(), 0755);
       },
       "pushes are closed today"},
      {"a conflict outside bm.txt",
       [](SyncedPair& p) {
         for (ServerProcess* m : {&p.a, &p.b}) {
           const std::string ignore = m->home_path(".morvu/.gitignore");
           write_file(ignore, read_file(ignore) + (m == &p.a ? "a-only\n" : "b-only\n"));
           git(*m, {"-c", "user.name=T", "-c", "user.email=t@example.invalid", "commit", "-q", "-m", "ignore", ".gitignore"});
         }
         git(p.b, {"push", "-q"});
       },
       "CONFLICT (content): Merge conflict in .gitignore"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncedPair pair;
    c.spoil(pair);
    const std::string before = read_file(pair.bm_a);
    const ProgramResult r = shelfctl(pair.a, {"sync"}, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(read_file(pair.bm_a), before);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(git(pair.a, {"status", "--porcelain", "--untracked-files=no"}).out, "");
    EXPECT_TRUE(git(pair.a, {"log", "-1", "--format=%s"}).out.starts_with("bookmarks from "));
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

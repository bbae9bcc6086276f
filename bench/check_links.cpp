// shelfctl_check_bench SHELFCTL: 1,000 bookmarks spread over 50 hosts, the
// loopback addresses 127.0.0.1 to 127.0.0.50, each answered after 100 ms,
// checked by shelfctl with its default of 16 requests at a time. In a
// network of its own where it can have one; only loopback is ever used.
// Prints for the table, the best of three rounds,
//   "check_links BOOKMARKS HOSTS SECONDS EXIT_STATUS REQUESTS_A_ROUND"
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/isolation.h"
#include "tests/support/temp_dir.h"
#include "tests/support/web_server.h"

namespace {
constexpr int kBookmarks = 1000;
constexpr int kHosts = 50;
constexpr int kRounds = 3;

int run_check(const std::string& shelfctl, const std::string& home) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execl(shelfctl.c_str(), shelfctl.c_str(), "check", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: shelfctl_check_bench SHELFCTL\n");
    return 2;
  }
  const std::string shelfctl = std::filesystem::absolute(argv[1]).string();
  // shelfctl's own directory stays in sight under the namespace's /tmp.
  const std::string shelfctl_dir = std::filesystem::path(shelfctl).parent_path().string();
  if (isolate_from_running_servers(shelfctl_dir.c_str()) == Isolation::BROKEN) {
    std::fprintf(stderr, "shelfctl_check_bench: a private network was made but could not be set up\n");
    return 1;
  }
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
    unsetenv(name);
  setenv("no_proxy", "*", 1);

  std::vector<std::string> hosts;
  for (int i = 1; i <= kHosts; ++i) hosts.push_back("127.0.0." + std::to_string(i));
  WebServer server({}, WebAnswer(200, "", 0, std::chrono::milliseconds(100)), hosts);
  if (server.port() == 0) {
    std::fprintf(stderr, "shelfctl_check_bench: the web server could not listen\n");
    return 1;
  }
  TempDir home;
  std::filesystem::create_directory(home.file(".morvu"));
  {
    std::ofstream bm(home.file(".morvu/bm.txt"));
    bm << ":s0: Bench\n";
    for (int i = 0; i < kBookmarks; ++i)
      bm << "s0 http://" << hosts[i % kHosts] << ":" << server.port() << "/page/" << i << " Page " << i << "\n";
  }
  double best = 1e9;
  int status = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const int s = run_check(shelfctl, home.path());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "round %d: %.2f s, exit %d\n", round + 1, seconds, s);
    if (s != 0) status = s;
    best = std::min(best, seconds);
  }
  std::printf("check_links %d %d %.3f %d %zu\n", kBookmarks, kHosts, best, status, server.requests().size() / kRounds);
  return 0;
}

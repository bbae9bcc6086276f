// shelfctl_import_bench SHELFCTL DIR: a browser's bookmark file of 10k and
// of 1M bookmarks in 1,000 folders, made in DIR, imported into an empty
// account, against the load of the bm.txt that the import saved, which
// holds the same bookmarks. Prints for the table, per size,
//   "import N FILE_BYTES IMPORT_SECONDS LOAD_SECONDS"  best of the rounds
//   "import_rss N PEAK_BYTES FILE_BYTES"              of SHELFCTL itself
//   "row ..." at 1M: the CPU time, user and system, of SHELFCTL itself,
//             which the parallel parse spends beside its wall time
// The peak is that of the real program in a process of its own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/fixture.h"
#include "store/bm_file.h"
#include "tools/shelfctl/formats/bookmark_file.h"
#include "tools/shelfctl/cmd/import.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kFolders = 1000;

// The fixture's URLs and titles, spread over kFolders folders in order.
std::string browser_file(size_t n) {
  const Fixture f = make_fixture(n, 11);
  BmStore store;
  for (int i = 0; i < kFolders; ++i) store.section_add("Folder " + std::to_string(i));
  for (size_t i = 0; i < f.urls.size(); ++i)
    store.url_add(static_cast<int>(i * kFolders / f.urls.size()), f.urls[i].url, f.urls[i].title);
  return write_bookmark_file(store);
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void fresh_account(const std::string& home) {
  fs::remove_all(home);
  fs::create_directories(home + "/.morvu");
}

// The peak resident memory of `shelfctl import FILE` run with HOME=home,
// measured by a process of its own: a child forked from this one, large
// with the files it made, would count this process's pages as its own
// peak, the exec of shelfctl notwithstanding.
struct Usage {
  long long peak = -1;  // bytes
  double cpu = 0;       // seconds, user and system
};

Usage import_usage(const std::string& shelfctl, const std::string& home, const std::string& file) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execl(shelfctl.c_str(), shelfctl.c_str(), "import", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {static_cast<long long>(usage.ru_maxrss) * 1024, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// The same, asked of this program started afresh with "--peak", which is
// small when it forks.
Usage fresh_import_usage(const std::string& shelfctl, const std::string& home, const std::string& file) {
  fresh_account(home);
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl("/proc/self/exe", "shelfctl_import_bench", "--peak", shelfctl.c_str(), home.c_str(), file.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string said;
  char buf[64];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  Usage u;
  if (std::sscanf(said.c_str(), "%lld %lf", &u.peak, &u.cpu) != 2) return {};
  return u;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--peak") {
    const Usage u = import_usage(argv[2], argv[3], argv[4]);
    std::printf("%lld %.6f\n", u.peak, u.cpu);
    return u.peak < 0 ? 1 : 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: shelfctl_import_bench SHELFCTL DIR\n");
    return 2;
  }
  const std::string shelfctl = argv[1];
  const std::string dir = argv[2];
  fs::create_directories(dir);
  int failures = 0;
  for (const size_t n : {size_t{10000}, size_t{1000000}}) {
    const std::string file = dir + "/browser-" + std::to_string(n) + ".html";
    const std::string text = browser_file(n);
    if (write_file(file, text) != 0) {
      std::perror(file.c_str());
      return 1;
    }
    const std::string home = dir + "/home";
    const std::string bm = home + "/.morvu/bm.txt";
    const int rounds = n > 100000 ? 3 : 9;
    double import_best = 1e9, load_best = 1e9;
    for (int r = 0; r < rounds; ++r) {
      fresh_account(home);
      CommandIo io;
      const auto t = Clock::now();
      if (import_bookmarks(bm, file, io, posix_file_ops()) != kExitOk) {
        std::fprintf(stderr, "import of %zu failed: %s", n, io.err.c_str());
        return 1;
      }
      import_best = std::min(import_best, seconds_since(t));
    }
    for (int r = 0; r < rounds; ++r) {
      BmStore store;
      store.bm_path = bm;
      const auto t = Clock::now();
      if (bm_load(store, posix_file_ops()) != LOAD_OK) {
        std::fprintf(stderr, "the load of %zu bookmarks failed\n", n);
        return 1;
      }
      load_best = std::min(load_best, seconds_since(t));
    }
    std::printf("import %zu %zu %.9g %.9g\n", n, text.size(), import_best, load_best);
    const Usage u = fresh_import_usage(shelfctl, home, file);
    if (u.peak < 0) ++failures;
    std::printf("import_rss %zu %lld %zu\n", n, u.peak, text.size());
    if (n == 1000000 && u.peak >= 0)
      std::printf("row HTML import of 1M, CPU (user+system)\t%.2f s (best wall %.2f s)\t-\t-\n", u.cpu, import_best);
    fs::remove(file);
  }
  fs::remove_all(dir);
  return failures == 0 ? 0 : 1;
}

// shelfctl_merge_bench SHELFCTL DIR: `shelfctl merge` of 1M bookmarks, each
// side having changed 1% of them (deleted, retitled, moved to another
// section, and as many added), against `git merge-file` of the same three
// files, the two taking turns in the same run. Prints for the table
//   "merge N OURS_BYTES MERGE_SECONDS GIT_SECONDS PEAK_BYTES"
// (best round of each; the peak is shelfctl's, the largest of its rounds),
// with GIT_SECONDS -1 where git is missing.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "bench/fixture.h"
#include "store/bm_write.h"
#include "tools/shelfctl/merge/bookmark_records.h"

namespace {
namespace fs = std::filesystem;
constexpr size_t kBookmarks = 1000000;

// A hundredth of the URLs changed, a quarter of them each way, and as many
// as a quarter of them added, as the server files them: at the end of a
// section.
Bookmarks edited(const Bookmarks& base, uint64_t seed, const std::string& tag) {
  Bookmarks out = base;
  std::mt19937_64 rng(seed);
  auto below = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const size_t changes = kBookmarks / 100 / 4;
  for (size_t i = 0; i < changes; ++i) {
    Section& s = out[below(out.size())];
    if (!s.urls.empty()) s.urls[below(s.urls.size())].title += " (retitled on " + tag + ")";
  }
  for (size_t i = 0; i < changes; ++i) {
    Section& from = out[below(out.size())];
    if (from.urls.empty()) continue;
    const size_t at = below(from.urls.size());
    Bookmark moved = from.urls[at];
    from.urls.erase(from.urls.begin() + static_cast<std::ptrdiff_t>(at));
    out[below(out.size())].urls.push_back(std::move(moved));
  }
  for (size_t i = 0; i < changes; ++i) {
    Section& s = out[below(out.size())];
    if (!s.urls.empty()) s.urls.erase(s.urls.begin() + static_cast<std::ptrdiff_t>(below(s.urls.size())));
  }
  for (size_t i = 0; i < changes; ++i)
    out[below(out.size())].urls.push_back(
        {"https://" + tag + std::to_string(i) + ".example/added", "Added on " + tag + " " + std::to_string(i)});
  return out;
}

bool write_side(const Bookmarks& b, const std::string& path) {
  BmStore store = store_of(b);
  return write_store_file(store, path, posix_file_ops()).ok();
}

// The three files, made by a child so that this process stays small: a
// child it forks counts its pages in the child's peak.
bool make_files(const std::string& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    BmStore store;
    fill_store(store, make_fixture(kBookmarks));
    const Bookmarks base = bookmarks_of(store);
    const bool ok = write_side(base, dir + "/base.txt") && write_side(edited(base, 1, "ours"), dir + "/ours.txt") &&
                    write_side(edited(base, 2, "theirs"), dir + "/theirs.txt");
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Run {
  double seconds = -1;
  long long peak = -1;  // bytes
};

// `argv` run; exit codes up to `ok_below` count as done (git merge-file
// exits with the number of conflicts).
Run run(const std::vector<std::string>& argv, int ok_below) {
  const ChildRun c = run_child(argv);
  if (c.status < 0 || c.status >= ok_below) return {};
  return {c.wall, c.peak};
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: shelfctl_merge_bench SHELFCTL DIR\n");
    return 2;
  }
  const std::string shelfctl = argv[1], dir = argv[2];
  fs::create_directories(dir);
  if (!make_files(dir)) {
    std::fprintf(stderr, "the three files could not be made in %s\n", dir.c_str());
    return 1;
  }
  const std::string base = dir + "/base.txt", ours = dir + "/ours.txt", theirs = dir + "/theirs.txt";
  const std::string work = dir + "/work.txt";
  const bool have_git = run({"git", "--version"}, 1).seconds >= 0;
  double merge_best = 1e9, git_best = have_git ? 1e9 : -1;
  long long peak = 0;
  for (int round = 0; round < 5; ++round) {
    fs::copy_file(ours, work, fs::copy_options::overwrite_existing);
    const Run m = run({shelfctl, "merge", base, work, theirs}, 1);
    if (m.seconds < 0) {
      std::fprintf(stderr, "shelfctl merge failed\n");
      return 1;
    }
    merge_best = std::min(merge_best, m.seconds);
    peak = std::max(peak, m.peak);
    if (!have_git) continue;
    fs::copy_file(ours, work, fs::copy_options::overwrite_existing);
    const Run g = run({"git", "merge-file", work, base, theirs}, 128);
    if (g.seconds < 0) {
      std::fprintf(stderr, "git merge-file failed\n");
      return 1;
    }
    git_best = std::min(git_best, g.seconds);
  }
  std::printf("merge %zu %llu %.9g %.9g %lld\n", kBookmarks, static_cast<unsigned long long>(fs::file_size(ours)),
              merge_best, git_best, peak);
  fs::remove_all(dir);
  return 0;
}

/*
 * Brings bm.txt in a git repository level with its remote: commit, fetch, merge, push, then print
 * what changed on each side. sync_bookmarks holds the writers' lock while it commits and merges,
 * and lets it go for the fetch and the push. The commit kept in `before` is the state just ahead
 * of the merge, to which a failed push goes back. upstream_of, merge_remote and keep_private
 * report their own failures, so the caller just returns kExitFailed.
 */
#include "tools/shelfctl/cmd/sync.h"

#include <algorithm>
#include <map>

#include "store/writer_lock.h"
#include "tools/shelfctl/cmd/all_commands.h"
#include "tools/shelfctl/git_repo.h"

namespace {
constexpr std::string_view kUndone = "the merge is undone; bm.txt is as it was";

// The branch of the remote that the current branch follows.
struct Upstream {
  std::string remote;    // "origin"
  std::string branch;    // "refs/heads/main", on the remote
  std::string tracking;  // "refs/remotes/origin/main", here
};

std::optional<Upstream> upstream_of(const GitRepo& repo, CommandIo& io) {
  // On a detached HEAD this gives nothing; the two lookups below are then skipped, and the missing
  // remote is reported.
  const auto branch = git_line(repo, {"symbolic-ref", "-q", "--short", "HEAD"});
  const auto remote = branch ? git_line(repo, {"config", "--get", "branch." + *branch + ".remote"}) : std::nullopt;
  const auto merge = branch ? git_line(repo, {"config", "--get", "branch." + *branch + ".merge"}) : std::nullopt;
  constexpr std::string_view kHeads = "refs/heads/";
  if (!remote || !merge || !merge->starts_with(kHeads)) {
    command_failed(io, repo.dir + " has no remote to sync with; shelfctl sync-setup " + repo.dir +
                           " --remote URL names one");
    return std::nullopt;
  }
  // With the remote "origin", "refs/heads/main" loses its 11-character prefix and becomes
  // "refs/remotes/origin/main". The prefix check above makes the cut valid.
  return Upstream{*remote, *merge, "refs/remotes/" + *remote + "/" + merge->substr(kHeads.size())};
}

// Commits bm.txt when it is not what HEAD holds. The caller holds the lock.
bool commit_changes(const GitRepo& repo, const std::vector<std::string>& who, CommandIo& io) {
  std::string status;
  if (!git_ok(repo, {"status", "--porcelain", "--", "bm.txt"}, io, &status)) return false;
  // Without this return, git commit would fail for having nothing to commit.
  if (status.empty()) return true;
  std::vector<std::string> commit = who;
  commit.insert(commit.end(), {"commit", "-q", "-m", "bookmarks from " + host_name(), "--", "bm.txt"});
  // The add comes first because a commit by path refuses a file git does not track yet. Naming
  // bm.txt keeps other staged files out of the commit.
  return git_ok(repo, {"add", "--", "bm.txt"}, io) && git_ok(repo, commit, io);
}

// Merges `tracking` into HEAD with the merge driver; a merge that fails is
// aborted, which puts back the committed bm.txt. The caller holds the lock.
bool merge_remote(const GitRepo& repo, const std::vector<std::string>& who, const std::string& tracking,
                  CommandIo& io) {
  std::vector<std::string> merge = who;
  merge.insert(merge.end(), {"merge", "-q", "--no-edit", "-m", "bookmarks merged on " + host_name(), tracking});
  std::string said;
  if (git(repo, merge, &said) == 0) {
    // The driver's lines on records that both sides changed; git's own
    // ("Auto-merging bm.txt") are no news.
    for (size_t at = 0, lf; at < said.size(); at = lf + 1) {
      // A last line without a newline ends at the size of the text, so it is still looked at and
      // the loop then stops.
      lf = std::min(said.find('\n', at), said.size());
      if (said.compare(at, 9, "shelfctl:") == 0) io.err += said.substr(at, lf - at) + "\n";
    }
    return true;
  }
  io.err += shelfctl_line("git merge failed in " + repo.dir + ":") + said;
  // MERGE_HEAD exists only when the merge stopped halfway. A merge that git refused to start has
  // nothing to abort.
  if (git_line(repo, {"rev-parse", "-q", "--verify", "MERGE_HEAD"})) git(repo, {"merge", "--abort"});
  command_failed(io, kUndone);
  return false;
}

bool lock_failed(const WriterLock& lock, const std::string& bm, CommandIo& io) {
  if (lock.held()) return false;
  command_failed(io, "cannot lock " + bm + " for the sync", lock.status());
  return true;
}

bool keep_private(FileOps& fs, const std::string& dir, CommandIo& io) {
  if (const StepStatus s = make_private(fs, dir); !s.ok()) {
    command_failed(io, "cannot make " + dir + " and its bm.txt the user's alone", s);
    return false;
  }
  return true;
}

// What of `minus` is not in `plus`, URL by URL, each copy counted.
std::vector<Bookmark> missing_from(const Bookmarks& plus, const Bookmarks& minus) {
  // Only URLs are compared, so a bookmark that was retitled or moved to another section is not a
  // change here.
  std::map<std::string, int> there;
  for (const Section& s : plus)
    for (const Bookmark& u : s.urls) ++there[u.url];
  std::vector<Bookmark> missing;
  // If `plus` has a URL twice and `minus` three times, the copies see 2, 1 and 0, and only the
  // third is missing. A URL unknown to `plus` starts at 0, so its first copy is missing already.
  for (const Section& s : minus)
    for (const Bookmark& u : s.urls)
      if (there[u.url]-- <= 0) missing.push_back(u);
  return missing;
}

void print_changes(const std::string& head, const Bookmarks& from, const Bookmarks& to, CommandIo& io) {
  // The first argument is what gets subtracted: missing_from(from, to) is what `to` has beyond
  // `from`.
  const std::vector<Bookmark> added = missing_from(from, to), removed = missing_from(to, from);
  if (added.empty() && removed.empty()) {
    io.out += head + ": nothing\n";
    return;
  }
  io.out += head + ": " + std::to_string(added.size()) + (added.size() == 1 ? " URL" : " URLs") + " added, " +
            std::to_string(removed.size()) + " removed\n";
  for (const Bookmark& u : added) io.out += "  + " + u.url + " " + u.title + "\n";
  for (const Bookmark& u : removed) io.out += "  - " + u.url + " " + u.title + "\n";
}
}  // namespace

int sync_bookmarks(FileOps& fs, const std::string& dir, const std::string& own_dir, CommandIo& io) {
  const GitRepo repo = git_repo(dir, own_dir);
  const std::string bm = dir + "/bm.txt";
  if (!git_line(repo, {"rev-parse", "--git-dir"}))
    return command_failed(io, dir + " is no git repository; shelfctl sync-setup " + dir + " --remote URL makes it one");
  const std::optional<Upstream> up = upstream_of(repo, io);
  if (!up) return kExitFailed;
  const std::vector<std::string> who = identity_args(repo);
  {
    const WriterLock lock(fs, bm);
    if (lock_failed(lock, bm, io) || !commit_changes(repo, who, io)) return kExitFailed;
  }
  // The network may take its time; saves go on meanwhile.
  if (!git_ok(repo, {"fetch", "-q", up->remote}, io)) return kExitFailed;
  // The remote may not have the branch yet, as before a first push; then there is nothing to
  // merge.
  const bool remote_has_branch = git_line(repo, {"rev-parse", "-q", "--verify", up->tracking + "^{commit}"}).has_value();
  // A missing branch gives an empty list, so all that is pushed counts as added. An empty optional
  // means the read failed.
  const std::optional<Bookmarks> theirs = remote_has_branch ? bookmarks_at(fs, repo, up->tracking, io) : Bookmarks{};
  if (!theirs) return kExitFailed;
  std::optional<Bookmarks> ours, merged;
  std::optional<std::string> before;
  {
    const WriterLock lock(fs, bm);
    // Commits again, since a save made during the fetch would otherwise be an uncommitted change
    // in the way of the merge.
    if (lock_failed(lock, bm, io) || !commit_changes(repo, who, io)) return kExitFailed;
    before = git_line(repo, {"rev-parse", "-q", "--verify", "HEAD"});
    if (!before) return command_failed(io, dir + " has no commit yet; shelfctl sync-setup " + dir + " makes the first");
    // Read before the merge moves HEAD, to compare with the merged list at the end.
    ours = bookmarks_at(fs, repo, "HEAD", io);
    if (!ours) return kExitFailed;
    const bool merged_ok = !remote_has_branch || merge_remote(repo, who, up->tracking, io);
    // keep_private runs before merged_ok is looked at, because git may have rewritten bm.txt in a
    // failed merge as well.
    if (!keep_private(fs, dir, io) || !merged_ok) return kExitFailed;
    merged = bookmarks_at(fs, repo, "HEAD", io);
    if (!merged) return kExitFailed;
  }
  if (!git_ok(repo, {"push", "-q", up->remote, "HEAD:" + up->branch}, io)) {
    const WriterLock lock(fs, bm);
    // When HEAD is still `before`, the merge brought nothing in and there is nothing to undo. The
    // lock is taken again because the reset may rewrite bm.txt.
    if (lock_failed(lock, bm, io) || git_line(repo, {"rev-parse", "HEAD"}) == before) return kExitFailed;
    // --keep undoes the merge only where bm.txt is still the merge's: a
    // save made since is kept, and goes out with the next sync.
    if (git(repo, {"reset", "-q", "--keep", *before}) == 0)
      command_failed(io, kUndone);
    else
      command_failed(io, "bm.txt was saved after the merge; the merge is kept and the next sync sends it");
    keep_private(fs, dir, io);
    return kExitFailed;
  }
  // With a and b here, a and c on the remote, and a, b and c merged, c came in and b went out.
  print_changes("came in from " + up->remote, *ours, *merged, io);
  print_changes("went out to " + up->remote, *theirs, *merged, io);
  return kExitOk;
}

namespace {
int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  if (args.words.size() > 1) return usage_error(io, "sync", "sync takes at most one directory");
  return sync_bookmarks(env.fs, args.words.empty() ? env.morvu_dir() : args.words[0], own_directory(env.fs), io);
}
}  // namespace

extern const Command kSyncCommand{
    "sync",
    "  sync [DIR]        commit, fetch, merge and push bm.txt in DIR (~/.morvu)",
    "usage: shelfctl sync [DIR]\n"
    "\n"
    "Commits bm.txt in DIR (default ~/.morvu) when it changed, fetches from\n"
    "the remote that sync-setup --remote named, merges with the bookmarks\n"
    "merge driver (never a rebase) and pushes, then prints the URLs that came\n"
    "in and went out. The server and other shelfctl commands wait while\n"
    "bm.txt is committed and merged, not while git talks to the remote.\n"
    "Exits 0 once both sides hold the same bookmarks; 1 with git's message\n"
    "when the remote cannot be reached, refuses the push or the merge fails\n"
    "(a conflict in another file), the merge then undone and bm.txt as it was.\n"
    "\n"
    "example:\n"
    "  shelfctl sync\n",
    {},
    run,
};

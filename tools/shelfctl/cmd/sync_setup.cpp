/*
 * Makes a directory a git repository in which bm.txt merges through the shelfd driver, and joins
 * it to a remote when one is named. sync_setup runs the steps as one && chain: the first step that
 * fails ends it, and what earlier steps did stays done. The configuration and the two dot files
 * are compared with what is wanted first, so a second run mostly reports what it finds. When the
 * remote has unrelated history, join_remote saves the old lines of the dot files in kept_lines
 * before the remote's files replace them, and add_lines puts them back. The commit then comes
 * before the push, which sends it.
 */
#include "tools/shelfctl/cmd/sync_setup.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/unique_fd.h"
#include "platform/whole_file.h"
#include "store/bm_file.h"
#include "tools/shelfctl/cmd/all_commands.h"
#include "tools/shelfctl/counted.h"
#include "tools/shelfctl/git_repo.h"
#include "tools/shelfctl/merge/bookmark_records.h"

namespace {
// add_lines looks for this as a whole line and driver_in_force as the end of the file. Its
// "shelfd" must stay the same as in the merge.shelfd.* keys and in the answer driver_in_force
// waits for.
constexpr const char* kAttribute = "bm.txt merge=shelfd";
constexpr const char* kDriverName = "shelfd bookmarks three-way merge";
// git puts the names of files with the common ancestor, this side and the other side in place of
// %O, %A and %B, and takes the result from %A. The program is named without a path, so it must be
// on PATH when git merges.
constexpr const char* kDriver = "shelfctl merge %O %A %B";
constexpr const char* kRemote = "origin";
constexpr const char* kBranch = "main";
// Spelled out by hand from kRemote and kBranch: a change to either has to be made here too.
constexpr const char* kTracking = "refs/remotes/origin/main";
// What the server and shelfctl keep on this machine alone: the backups, the
// writers' lock and the temporary names of a save.
constexpr const char* kIgnored[] = {"bm.txt.bak", "backups/", ".lock", "*.tmp"};

// Gives false so that a step can report and fail in one return statement; the default status is
// for refusals that no failed system call lies behind.
bool refuse(CommandIo& io, std::string_view why, const StepStatus& status = {}) {
  command_failed(io, why, status);
  return false;
}

// Whoever else can write to the directory can plant what git and the
// server then follow: nothing is done in it.
bool own_directory_or_made(FileOps& fs, const std::string& dir, CommandIo& io) {
  // lstat looks at the name itself; stat would follow a link, and the test for one below could
  // never match.
  struct stat st {};
  if (fs.lstat(dir.c_str(), &st) != 0) {
    // The server makes its directory the same way on its first save.
    if (errno != ENOENT || fs.mkdir(dir.c_str(), 0700) != 0)
      return refuse(io, "cannot make", step_failed("[mkdir]", dir));
    // A directory just made with mode 0700 is this user's and closed to everyone else, so it needs
    // none of the checks below.
    io.out += "made the directory " + dir + "\n";
    return true;
  }
  if (S_ISLNK(st.st_mode)) return refuse(io, dir + " is a symbolic link; name the directory itself");
  if (!S_ISDIR(st.st_mode)) return refuse(io, dir + " is not a directory");
  if (st.st_uid != geteuid()) return refuse(io, dir + " belongs to another user; nothing was changed");
  // 022 is the write bit of the group and of others: mode 0775 leaves 020 and is refused, 0755
  // leaves 0 and passes.
  if ((st.st_mode & 022) != 0) return refuse(io, "others can write to " + dir + "; nothing was changed");
  return true;
}

// What a file of the repository holds, read without following a link;
// empty when it is missing. Anything but a regular file is refused.
bool read_plain(FileOps& fs, const std::string& path, std::string& text, CommandIo& io) {
  // Cleared first, so a missing file reads as empty even when the caller passes a string that
  // still holds another file's text, as join_remote does.
  text.clear();
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO; the fstat below
  // then refuses it.
  UniqueFd fd(fs, fs.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  // A link, dangling or not, is ELOOP here: ENOENT is a name with nothing under it.
  if (!fd.valid() && errno == ENOENT) return true;
  struct stat st {};
  // ELOOP is let through here so that the next test reports a link as "not a regular file" and not
  // as a failed read.
  if (!fd.valid() && errno != ELOOP) return refuse(io, "cannot read", step_failed("[open]", path));
  if (!fd.valid() || fs.fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return refuse(io, path + " is not a regular file (a symbolic link?); it is left as it was");
  if (const StepStatus s = read_to_end(fs, fd.get(), path, text); !s.ok()) return refuse(io, "cannot read", s);
  return true;
}

// Splits at line feeds and drops empty lines; a last line without a line feed still counts.
// "a\n\nb" gives "a" and "b".
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    if (const std::string_view line = text.substr(0, lf); !line.empty()) lines.emplace_back(line);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  }
  return lines;
}

// Adds at the end and leaves the present contents alone, making the file with mode 0600 when it is
// missing. A write that fails halfway leaves the part already written in place.
bool append_plain(FileOps& fs, const std::string& path, const std::string& added, CommandIo& io) {
  UniqueFd fd(fs, fs.open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  struct stat st {};
  if (!fd.valid() || fs.fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return refuse(io, "cannot write", step_failed("[open]", path));
  // A write may take only part of the bytes, so each round goes on from `done`. An interrupted
  // write is tried again; a result of 0 counts as a failure, since repeating it could go on
  // forever.
  for (size_t done = 0; done < added.size();) {
    const ssize_t n = fs.write(fd.get(), added.data() + done, added.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return refuse(io, "cannot write", step_failed("[write]", path));
    done += static_cast<size_t>(n);
  }
  return true;
}

// Appends the lines `file` lacks; false, reported, when it cannot.
bool add_lines(FileOps& fs, const std::string& file, const std::vector<std::string>& lines, CommandIo& io) {
  std::string text;
  if (!read_plain(fs, file, text, io)) return false;
  // Lines are compared whole and byte for byte: one that differs by a trailing space counts as
  // lacking.
  const std::vector<std::string> has = lines_of(text);
  std::string added;
  for (const std::string& line : lines)
    if (std::find(has.begin(), has.end(), line) == has.end()) added += line + "\n";
  if (added.empty()) {
    io.out += file + " already holds what is needed\n";
    return true;
  }
  // A file whose last line has no line feed gets one first. Without it, "*.o" followed by
  // "bm.txt.bak" would become the single pattern "*.obm.txt.bak".
  if (!append_plain(fs, file, std::string(!text.empty() && !text.ends_with('\n') ? "\n" : "") + added, io)) return false;
  io.out += "added to " + file + ": " + added;
  return true;
}

// Takes `lines` by value, so the caller's list stays as it is. The kept lines come first and the
// required ones last, which counts in .gitattributes, where a later matching line overrides an
// earlier one.
std::vector<std::string> with(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

bool set_config(const GitRepo& repo, const std::string& key, const std::string& value, CommandIo& io) {
  // A key that has no value compares unequal to every value, so it goes on to be set.
  if (git_line(repo, {"config", "--get", key}) == value) {
    io.out += key + " is already \"" + value + "\"\n";
    return true;
  }
  if (!git_ok(repo, {"config", key, value}, io)) return false;
  io.out += "set " + key + " = \"" + value + "\"\n";
  return true;
}

// A repository of its own: `dir` is the top of its work tree.
bool own_repository(const GitRepo& repo) {
  // --show-prefix is empty only at the top of a work tree. For a directory "x" inside another
  // repository it prints "x/", so that directory gets a repository of its own and the outer one is
  // not used. When git gives no answer, the comparison with "" is false too.
  return git_line(repo, {"rev-parse", "--is-inside-work-tree"}) == "true" &&
         git_line(repo, {"rev-parse", "--show-prefix"}) == "";
}

// The ^{commit} suffix makes git fail unless the name leads to a commit. So "HEAD" gives false in
// a new repository, whose branch has no commit yet, and kTracking gives false when the remote has
// no such branch.
bool has_commit(const GitRepo& repo, const std::string& rev) {
  return git_line(repo, {"rev-parse", "-q", "--verify", rev + "^{commit}"}).has_value();
}

// A repository on branch main, whatever git's default.
bool make_repository(const GitRepo& repo, CommandIo& io) {
  if (!own_repository(repo)) {
    if (!git_ok(repo, {"init", "-q", "-b", kBranch}, io)) return false;
    io.out += "made " + repo.dir + " a git repository on branch " + kBranch + "\n";
    return true;
  }
  io.out += repo.dir + " is a git repository already\n";
  const std::string main_ref = std::string("refs/heads/") + kBranch;
  // A repository with commits stays on the branch it has. Only one without a commit is pointed at
  // main, where there is no commit on the current branch to leave behind: an empty repository on
  // "master" makes its first commit on main.
  if (has_commit(repo, "HEAD") || git_line(repo, {"symbolic-ref", "-q", "HEAD"}) == main_ref) return true;
  if (!git_ok(repo, {"symbolic-ref", "HEAD", main_ref}, io)) return false;
  io.out += "its first commit goes to branch " + std::string(kBranch) + "\n";
  return true;
}

bool add_remote(const GitRepo& repo, const std::string& url, CommandIo& io) {
  const auto current = git_line(repo, {"config", "--get", std::string("remote.") + kRemote + ".url"});
  if (current == url) {
    io.out += "the remote " + std::string(kRemote) + " is already " + url + "\n";
    return true;
  }
  // A remote that already has another URL is not replaced; the user has to settle which one is
  // meant.
  if (current) return refuse(io, "the remote " + std::string(kRemote) + " of " + repo.dir + " is " + *current + ", not " + url);
  if (!git_ok(repo, {"remote", "add", kRemote, url}, io)) return false;
  io.out += "added the remote " + std::string(kRemote) + " = " + url + "\n";
  return true;
}

// This machine's bookmarks merged with the remote's, with nothing in
// common to start from: every bookmark of either is kept, one that both
// hold once. The branch then continues the remote's history, with the
// remote's other files, and this machine's lines of .gitattributes and
// .gitignore added back later.
bool join_remote(FileOps& fs, const GitRepo& repo, std::vector<std::string> kept_lines[2], CommandIo& io) {
  const std::string bm = repo.dir + "/bm.txt";
  // Held until the function returns, so that the load, the merge and the save below see no other
  // writer in between; bm_save is handed this lock.
  const WriterLock lock(fs, bm);
  if (!lock.held()) return refuse(io, "cannot lock " + bm, lock.status());
  BmStore mine;
  mine.bm_path = bm;
  struct stat st {};
  // Without a bm.txt the store stays empty, and the merge then yields the remote's bookmarks
  // alone. A file that is there must be read completely, since a line left unread would be missing
  // from the merged result.
  const bool there = fs.stat(bm.c_str(), &st) == 0;
  if (there && (bm_load(mine, fs) != LOAD_OK || mine.unread_lines))
    return refuse(io, "cannot read all of " + bm + " (shelfctl edit mends it); nothing was joined");
  const Bookmarks local = bookmarks_of(mine);
  // Read before anything in the repository changes, so that a remote bm.txt that cannot be read
  // leaves the branch and the files as they were.
  const auto remote = bookmarks_at(fs, repo, kTracking, io);
  if (!remote) return false;
  std::string lines;
  // Saved now because the checkout below writes the remote's versions over both files. Index 0 is
  // .gitattributes and 1 is .gitignore, the order in which sync_setup uses them.
  for (int i : {0, 1}) {
    if (!read_plain(fs, repo.dir + (i == 0 ? "/.gitattributes" : "/.gitignore"), lines, io)) return false;
    kept_lines[i] = lines_of(lines);
  }
  std::string files;
  // HEAD is pointed at main before the reset, so it is main that moves to the remote's commit and
  // not another branch that was current. This reset changes the branch and the index but no file,
  // so bm.txt on disk is still this machine's. With -z the names come unquoted, each ended by a
  // NUL, which the loop below splits at.
  if (!git_ok(repo, {"symbolic-ref", "HEAD", std::string("refs/heads/") + kBranch}, io) ||
      !git_ok(repo, {"reset", "-q", kTracking}, io) ||
      !git_ok(repo, {"ls-tree", "-r", "-z", "--name-only", kTracking}, io, &files))
    return false;
  // Writes out the remote's other files; bm.txt is left out because its contents come from the
  // merge below. The first three words are fixed, so a size of 3 means there is no file to fetch.
  // The command must not run then: without paths, git checkout would switch to the remote's commit
  // and detach HEAD.
  std::vector<std::string> checkout = {"checkout", kTracking, "--"};
  for (size_t at = 0, nul; (nul = files.find('\0', at)) != std::string::npos; at = nul + 1)
    if (files.substr(at, nul - at) != "bm.txt") checkout.push_back(files.substr(at, nul - at));
  if (checkout.size() > 3 && !git_ok(repo, checkout, io)) return false;
  // The empty first argument is the common ancestor: with nothing in it, a bookmark that one side
  // lacks cannot count as deleted there, and is kept.
  const MergeOutcome m = merge_bookmarks({}, local, *remote);
  for (const std::string& line : m.conflicts) io.err += shelfctl_line("merge: " + line);
  BmStore store = store_of(m.merged);
  store.bm_path = bm;
  // Saved only when the merge changed something; if the remote added nothing, bm.txt is not
  // rewritten. Conflicts are reported above but do not stop the join.
  if (m.merged != local && bm_save(store, lock, fs) != SAVE_OK) return refuse(io, "cannot save " + bm);
  io.out += "joined " + std::string(kRemote) + "/" + kBranch + ": " + plural(store.url_count(), "URL", "URLs") +
            ", those of " + repo.dir + " and of the remote together\n";
  return true;
}

// Joins the remote's history when it has one that this repository does
// not share yet.
bool fetch_and_join(FileOps& fs, const GitRepo& repo, std::vector<std::string> kept_lines[2], CommandIo& io) {
  if (!git_ok(repo, {"fetch", "-q", kRemote}, io)) return false;
  // An empty remote is no failure: there is nothing to join, and push_setup later makes the branch
  // there.
  if (!has_commit(repo, kTracking)) {
    io.out += "the remote has no branch " + std::string(kBranch) + " yet\n";
    return true;
  }
  // merge-base finds no commit when the histories are unrelated, and that leads to the join, as
  // does a repository without any commit. With a shared history nothing is merged here, even if
  // the remote is ahead; push_setup leaves that to sync.
  if (has_commit(repo, "HEAD") && git_line(repo, {"merge-base", "HEAD", kTracking})) {
    io.out += repo.dir + " shares its history with " + kRemote + "/" + kBranch + "\n";
    return true;
  }
  return join_remote(fs, repo, kept_lines, io);
}

// git's own answer on the driver of bm.txt: a later line of a cloned
// .gitattributes (another merge=, "* binary") overrides the one added, and
// a line added once more, as the last, overrides that.
bool driver_in_force(FileOps& fs, const GitRepo& repo, CommandIo& io) {
  const std::string want = "bm.txt: merge: shelfd";
  const std::string file = repo.dir + "/.gitattributes";
  auto said = git_line(repo, {"check-attr", "merge", "--", "bm.txt"});
  if (said == want) return true;
  std::string text;
  if (!read_plain(fs, file, text, io)) return false;
  // When the attribute is the last line already, adding it again could change nothing: the
  // override comes from a place that ranks above this file, and the refusal below names those
  // places.
  if (!text.ends_with(std::string(kAttribute) + "\n")) {
    if (!append_plain(fs, file, std::string(!text.empty() && !text.ends_with('\n') ? "\n" : "") + kAttribute + "\n", io))
      return false;
    io.out += "added to " + file + " again, as its last line, over a line that set another merge: " + kAttribute + "\n";
    // Asked once more, since only git's answer shows whether the new last line won.
    said = git_line(repo, {"check-attr", "merge", "--", "bm.txt"});
    if (said == want) return true;
  }
  return refuse(io, "git check-attr merge bm.txt says \"" + said.value_or("") +
                        "\", not shelfd: a line of .git/info/attributes or of the user's attributes overrides " + file +
                        "; remove it and run sync-setup again");
}

bool commit_setup(FileOps& fs, const GitRepo& repo, CommandIo& io) {
  // Names that are not there are left out, because git add fails on a path that matches nothing;
  // bm.txt may not exist yet.
  std::vector<std::string> add = {"add", "--"};
  for (const char* name : {"bm.txt", ".gitattributes", ".gitignore"}) {
    struct stat st {};
    if (fs.lstat((repo.dir + "/" + name).c_str(), &st) == 0) add.emplace_back(name);
  }
  if (!git_ok(repo, add, io)) return false;
  // With nothing staged, git commit would fail, and so would a second run of sync-setup. A
  // repository without a commit goes on to make one, since the push needs a branch that exists.
  if (has_commit(repo, "HEAD") && git(repo, {"diff", "--cached", "--quiet"}) == 0) return true;
  // What identity_args gives has to stand before the word "commit", so the list starts with it.
  std::vector<std::string> commit = identity_args(repo);
  commit.insert(commit.end(), {"commit", "-q", "-m", "bookmarks of " + host_name()});
  if (!git_ok(repo, commit, io)) return false;
  io.out += "committed";
  // The first two entries of `add` are "add" and "--"; the file names start at index 2.
  for (size_t i = 2; i < add.size(); ++i) io.out += (i == 2 ? " " : ", ") + add[i];
  io.out += "\n";
  return true;
}

// The remote gets what it lacks and is tracked; a remote that moved on
// since is left to sync, which merges.
bool push_setup(const GitRepo& repo, CommandIo& io) {
  const std::string name = std::string(kRemote) + "/" + kBranch;
  const bool remote_has = has_commit(repo, kTracking);
  // --is-ancestor exits with 0 when HEAD already contains the remote's commit. Otherwise the
  // remote would refuse the push as not a fast-forward, so only the tracking is set up and the
  // step still succeeds.
  if (remote_has && git(repo, {"merge-base", "--is-ancestor", kTracking, "HEAD"}) != 0) {
    if (!git_ok(repo, {"branch", "-q", "--set-upstream-to=" + name, kBranch}, io)) return false;
    io.out += name + " has changes of its own; shelfctl sync brings them in\n";
    return true;
  }
  // Both names lead to the same commit, so there is nothing to push, but the branch may not track
  // the remote yet.
  if (remote_has && git_line(repo, {"rev-parse", "HEAD"}) == git_line(repo, {"rev-parse", kTracking})) {
    if (!git_ok(repo, {"branch", "-q", "--set-upstream-to=" + name, kBranch}, io)) return false;
    io.out += kBranch + std::string(" is in step with ") + name + "\n";
    return true;
  }
  // Reached when this side is ahead or the remote has no main yet; the push makes the branch
  // there, and -u sets the tracking.
  if (!git_ok(repo, {"push", "-q", "-u", kRemote, kBranch}, io)) return false;
  io.out += "pushed " + std::string(kBranch) + " to " + kRemote + ", which it tracks\n";
  return true;
}
}  // namespace

int sync_setup(FileOps& fs, const std::string& dir, const std::string& remote, CommandIo& io) {
  const GitRepo repo = git_repo(dir, "");
  std::vector<std::string> kept_lines[2];
  const std::string attributes = dir + "/.gitattributes", ignore = dir + "/.gitignore";
  std::string text;
  // The order matters. The directory is checked before git runs in it, and the dot files are read,
  // their text unused, so that a link in their place is refused before anything is set up. The
  // join comes before add_lines, because its checkout would overwrite lines added earlier, and
  // driver_in_force can only judge the finished .gitattributes.
  const bool ok = own_directory_or_made(fs, dir, io) && read_plain(fs, attributes, text, io) &&
                  read_plain(fs, ignore, text, io) && make_repository(repo, io) &&
                  set_config(repo, "pull.rebase", "false", io) &&
                  set_config(repo, "merge.shelfd.name", kDriverName, io) &&
                  set_config(repo, "merge.shelfd.driver", kDriver, io) &&
                  (remote.empty() || (add_remote(repo, remote, io) && fetch_and_join(fs, repo, kept_lines, io))) &&
                  add_lines(fs, attributes, with(kept_lines[0], {kAttribute}), io) &&
                  add_lines(fs, ignore, with(kept_lines[1], {std::begin(kIgnored), std::end(kIgnored)}), io) &&
                  driver_in_force(fs, repo, io) && commit_setup(fs, repo, io) &&
                  (remote.empty() || push_setup(repo, io));
  // Done last, so that it also covers a bm.txt the join has just written. If it fails, the status
  // is a failure although the commit and any push are already done.
  if (ok) {
    if (const StepStatus s = make_private(fs, dir); !s.ok())
      return command_failed(io, "cannot make " + dir + " and its bm.txt the user's alone", s);
  }
  return ok ? kExitOk : kExitFailed;
}

namespace {
constexpr Option kOptions[] = {{"--remote", "URL"}};

int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  if (args.words.size() > 1) return usage_error(io, "sync-setup", "sync-setup takes at most one directory");
  // A missing --remote becomes "", which sync_setup takes as no remote: the repository is set up
  // and committed, but nothing is fetched or pushed.
  return sync_setup(env.fs, args.words.empty() ? env.morvu_dir() : args.words[0], args.value("--remote").value_or(""),
                    io);
}
}  // namespace

// A const object at namespace scope is private to its source file unless declared extern; the
// table in commands.cpp needs its address.
extern const Command kSyncSetupCommand{
    "sync-setup",
    "  sync-setup [DIR] [--remote URL]\n"
    "                    make DIR (~/.morvu) a git repository for bm.txt, join URL",
    "usage: shelfctl sync-setup [DIR] [--remote URL]\n"
    "\n"
    "Makes DIR (default ~/.morvu) a git repository on branch main with the\n"
    "merge driver for bm.txt, ignores the files that stay on this machine and\n"
    "commits bm.txt. With --remote, joins the repository at URL: an empty one\n"
    "gets this machine's bookmarks; one that has bookmarks already has them\n"
    "merged with this machine's, every bookmark of either kept, and gets the\n"
    "result. Then `shelfctl sync` keeps both in step. Run again, it only adds\n"
    "what is missing. Refuses a DIR of another user or one others can write,\n"
    "and a .gitattributes or .gitignore that is not a regular file.\n"
    "\n"
    "options:\n"
    "  --remote URL      the repository the machines share (git's URL)\n"
    "\n"
    "example:\n"
    "  shelfctl sync-setup --remote me@host:bookmarks.git\n",
    kOptions,
    run,
};

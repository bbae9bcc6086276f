/*
 * Runs git as a child process and turns its exit status and output into reports, lines, an
 * identity and parsed bookmarks. Each run takes its directory and environment from a GitRepo and
 * goes through git(), on which git_ok(), git_line() and bookmarks_at() build. Finding the
 * program's own directory and tightening file modes go to the file system instead, through
 * FileOps.
 */
#include "tools/shelfctl/git_repo.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/unique_fd.h"
#include "store/file_steps.h"
#include "store/file_writer.h"
#include "tools/shelfctl/failure.h"
#include "tools/shelfctl/merge/bookmark_records.h"
#include "tools/shelfctl/run_command.h"

GitRepo git_repo(const std::string& dir, const std::string& own_dir) {
  GitRepo repo{dir, {}};
  if (!own_dir.empty()) {
    const char* path = std::getenv("PATH");
    // With PATH unset and `own_dir` "/opt/x", git gets "PATH=/opt/x:/usr/bin:/bin".
    repo.env.push_back("PATH=" + own_dir + ":" + (path ? path : "/usr/bin:/bin"));
  }
  return repo;
}

std::string own_directory(FileOps& fs) {
  char buf[PATH_MAX];
  const ssize_t n = fs.readlink("/proc/self/exe", buf, sizeof buf);
  // readlink cuts a long target without an error, so a result that fills the buffer counts as
  // unknown.
  if (n <= 0 || static_cast<size_t>(n) == sizeof buf) return {};
  const std::string exe(buf, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

std::string host_name() {
  char buf[HOST_NAME_MAX + 1] = {};
  // The zeroed buffer and the byte held back keep the name terminated even when gethostname cuts
  // it.
  if (gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "localhost";
  return buf;
}

int git(const GitRepo& repo, const std::vector<std::string>& args, std::string* out) {
  std::vector<std::string> argv = {"git", "-C", repo.dir};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string ignored;
  return run_command(argv, RunOptions{out ? out : &ignored, true, repo.env, true});
}

bool git_ok(const GitRepo& repo, const std::vector<std::string>& args, CommandIo& io, std::string* out) {
  std::string said;
  const int status = git(repo, args, &said);
  if (out) *out = said;
  if (status == 0) return true;
  // Named by its own words, the identity given to it left out.
  std::string command = "git";
  // `-c user.name=a -c user.email=b commit` is reported as "git commit"; a `-c` with any other
  // setting stays.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-c" && i + 1 < args.size() && args[i + 1].starts_with("user.")) ++i;
    else command += " " + args[i];
  }
  io.err += shelfctl_line(command + " failed in " + repo.dir + (said.empty() ? "" : ":")) + said;
  if (!said.empty() && !said.ends_with('\n')) io.err += "\n";
  return false;
}

std::optional<std::string> git_line(const GitRepo& repo, const std::vector<std::string>& args) {
  std::string out;
  if (git(repo, args, &out) != 0) return std::nullopt;
  // Success without output gives an empty string, which is distinct from the nullopt of a failure.
  if (out.ends_with('\n')) out.pop_back();
  return out;
}

std::vector<std::string> identity_args(const GitRepo& repo) {
  // Author and committer can be configured apart, so both must be known before git's own identity
  // is relied on.
  if (git_line(repo, {"var", "GIT_AUTHOR_IDENT"}) && git_line(repo, {"var", "GIT_COMMITTER_IDENT"})) return {};
  const passwd* pw = getpwuid(geteuid());
  const std::string user = pw && pw->pw_name ? pw->pw_name : "shelfd";
  const std::string host = host_name();
  return {"-c", "user.name=" + user + " on " + host, "-c", "user.email=" + user + "@" + host};
}

std::optional<Bookmarks> bookmarks_at(FileOps& fs, const GitRepo& repo, const std::string& rev, CommandIo& io) {
  const std::string label = rev + ":bm.txt";
  // Only the revision's own bm.txt counts: a revision without one holds none.
  if (!git_line(repo, {"cat-file", "-e", label})) return Bookmarks{};
  std::string text;
  const auto git_dir = git_line(repo, {"rev-parse", "--absolute-git-dir"});
  const std::string unread = "cannot read " + label + " in " + repo.dir;
  if (!git_dir || git(repo, {"cat-file", "blob", label}, &text) != 0) {
    command_failed(io, unread);
    return std::nullopt;
  }
  if (const auto bad = unreadable_lines(text); !bad.empty()) {
    command_failed(io, describe_unread(label, bad.front()));
    return std::nullopt;
  }
  // The server's own loader reads a file: the revision's is one for a moment,
  // inside the repository's own directory.
  const std::string copy = *git_dir + "/shelfd-bookmarks.tmp";
  UniqueFd fd;
  StepStatus s = create_new(fs, copy, fd);
  if (s.ok()) {
    FileWriter out(fs, fd.get());
    out.put(text);
    s = out.flush();
  }
  fd.close();
  // Stays empty when the copy could not be written, so a failed write and a failed parse both end
  // in the one return below.
  std::optional<Bookmarks> books;
  if (s.ok()) books = parse_bookmarks(copy, text, io);
  fs.unlink(copy.c_str());
  if (!s.ok()) command_failed(io, unread + ": cannot write " + copy, s);
  else if (!books) command_failed(io, unread);
  return books;
}

namespace {
StepStatus set_mode(FileOps& fs, const std::string& path, int flags, mode_t mode) {
  // O_NONBLOCK keeps a FIFO at this path from blocking the open. Later steps use the descriptor,
  // so the file examined is the file changed.
  UniqueFd fd(fs, fs.open(path.c_str(), flags | O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  // A bm.txt that is a link names a file the user placed elsewhere: theirs to mind.
  if (!fd.valid()) return errno == ENOENT || errno == ELOOP ? StepStatus{} : step_failed("[open]");
  struct stat st {};
  if (fs.fstat(fd.get(), &st) != 0) return step_failed("[fstat]");
  // The mask takes in the setuid, setgid and sticky bits: 02700 differs from 0700 and is reset.
  if ((st.st_mode & 07777) == mode) return {};
  return fs.fchmod(fd.get(), mode) == 0 ? StepStatus{} : step_failed("[fchmod]");
}
}  // namespace

StepStatus make_private(FileOps& fs, const std::string& dir) {
  // The directory goes first: once it is closed to others, they cannot reach bm.txt by its path
  // while its mode is still being set.
  if (StepStatus s = set_mode(fs, dir, O_DIRECTORY, 0700); !s.ok()) return s;
  return set_mode(fs, dir + "/bm.txt", 0, 0600);
}

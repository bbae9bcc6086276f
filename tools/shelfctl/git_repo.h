#pragma once
// git run on the repository that holds bm.txt, as sync and sync-setup run
// it: files made for the user alone (umask 077), shelfctl's own directory
// first on PATH so that git finds the merge driver, and an identity made of
// the user's and the host's names when git has none.
#include <optional>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "platform/step_status.h"
#include "tools/shelfctl/command_io.h"
#include "tools/shelfctl/merge/three_way_merge.h"

struct GitRepo {
  std::string dir;
  std::vector<std::string> env;  // "PATH=..."
};

// The repository in `dir`, git run with `own_dir` (where shelfctl lies)
// first on PATH; none given: PATH as it is.
GitRepo git_repo(const std::string& dir, const std::string& own_dir);
// The directory of the running shelfctl; empty when it cannot be told.
std::string own_directory(FileOps& fs);
std::string host_name();

// git ARGS in the repository: its exit status; what it printed on either
// stream in `out`.
int git(const GitRepo& repo, const std::vector<std::string>& args, std::string* out = nullptr);
// The same, true on success; a failure puts git's own message in `io`.
bool git_ok(const GitRepo& repo, const std::vector<std::string>& args, CommandIo& io, std::string* out = nullptr);
// What `git ARGS` printed on success, without its last line feed; none on failure.
std::optional<std::string> git_line(const GitRepo& repo, const std::vector<std::string>& args);
// "-c user.name=.. -c user.email=.." for a commit or a merge when git knows
// no identity of its own, so that nothing is written to any configuration.
std::vector<std::string> identity_args(const GitRepo& repo);

// The bookmarks in bm.txt at the revision `rev`: none when it holds no
// bm.txt; a file that cannot be read is reported in `io`.
std::optional<Bookmarks> bookmarks_at(FileOps& fs, const GitRepo& repo, const std::string& rev, CommandIo& io);

// `dir` 0700 and its bm.txt 0600, whatever git's checkout left; links are
// never followed.
StepStatus make_private(FileOps& fs, const std::string& dir);

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

#include "tools/shelfctl/cmd/specs.h"
#include "tools/shelfctl/cmd/sync_setup.h"
#include "tools/shelfctl/merge/bookmark_records.h"
#include "tools/shelfctl/run_command.h"

namespace {
constexpr const char* kAttribute = "bm.txt merge=shelfd";
constexpr const char* kDriverName = "shelfd bookmarks three-way merge";
constexpr const char* kDriver = "shelfctl merge %O %A %B";
// What the server and shelfctl keep on this machine alone: the backups, the
// writers' lock and the temporary names of a save.
constexpr const char* kIgnored[] = {"bm.txt.bak", "backups/", ".lock", "*.tmp"};

bool has_line(std::string_view text, std::string_view line) {
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    if (text.substr(0, lf) == line) return true;
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  }
  return false;
}

// Appends the lines `file` lacks; false, reported, when it cannot.
bool add_lines(const std::string& file, const std::vector<std::string>& lines, CommandIo& io) {
  const auto text = read_text(file, true, io);
  if (!text) return false;
  std::string added;
  for (const std::string& line : lines)
    if (!has_line(*text, line)) added += line + "\n";
  if (added.empty()) {
    io.out += file + " already holds what is needed\n";
    return true;
  }
  if (!text->empty() && !text->ends_with('\n')) added.insert(added.begin(), '\n');
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << added;
  out.close();
  if (!out) {
    io.err += "shelfctl: cannot write " + file + ": " + std::strerror(errno) + "\n";
    return false;
  }
  io.out += "added to " + file + ": " + added.substr(added.front() == '\n' ? 1 : 0);
  return true;
}

bool set_config(const std::string& dir, const std::string& key, const std::string& value, CommandIo& io) {
  std::string current;
  if (run_command({"git", "-C", dir, "config", "--get", key}, &current, true) == 0 && current == value + "\n") {
    io.out += key + " is already \"" + value + "\"\n";
    return true;
  }
  if (run_command({"git", "-C", dir, "config", key, value}) != 0) {
    io.err += "shelfctl: git config " + key + " failed in " + dir + "\n";
    return false;
  }
  io.out += "set " + key + " = \"" + value + "\"\n";
  return true;
}

bool in_repository(const std::string& dir) {
  std::string answer;
  // Outside a repository git says so on standard error, which is no news here.
  return run_command({"git", "-C", dir, "rev-parse", "--is-inside-work-tree"}, &answer, true) == 0 &&
         answer == "true\n";
}
}  // namespace

int sync_setup(const std::string& dir, CommandIo& io) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) {
    // The server makes its directory the same way on its first save.
    if (errno != ENOENT || mkdir(dir.c_str(), 0700) != 0) {
      io.err += "shelfctl: cannot make " + dir + ": " + std::strerror(errno) + "\n";
      return kExitFailed;
    }
    io.out += "made the directory " + dir + "\n";
  }
  if (in_repository(dir)) {
    io.out += dir + " is in a git repository already\n";
  } else if (run_command({"git", "init", "-q", dir}) == 0) {
    io.out += "made " + dir + " a git repository\n";
  } else {
    io.err += "shelfctl: git init " + dir + " failed (is git installed?)\n";
    return kExitFailed;
  }
  const bool ok = add_lines(dir + "/.gitattributes", {kAttribute}, io) &&
                  set_config(dir, "merge.shelfd.name", kDriverName, io) &&
                  set_config(dir, "merge.shelfd.driver", kDriver, io) &&
                  add_lines(dir + "/.gitignore", {std::begin(kIgnored), std::end(kIgnored)}, io);
  return ok ? kExitOk : kExitFailed;
}

namespace {
int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  if (args.words.size() > 1) return usage_error(io, "sync-setup", "sync-setup takes at most one directory");
  return sync_setup(args.words.empty() ? env.morvu_dir() : args.words[0], io);
}
}  // namespace

extern const CommandSpec kSyncSetupCommand{
    "sync-setup",
    "  sync-setup [DIR]  make DIR (default ~/.morvu) a git repository for bm.txt",
    "usage: shelfctl sync-setup [DIR]\n"
    "\n"
    "Makes DIR (default ~/.morvu) a git repository with the merge driver for\n"
    "bm.txt, and ignores the files that stay on this machine. Run again, it\n"
    "only adds what is missing.\n"
    "\n"
    "example:\n"
    "  shelfctl sync-setup\n",
    {},
    run,
};

/*
 * Merges three bookmarks files in memory and writes the result over OURS. merge_files feeds a
 * StoreMerge in a fixed order: BASE when it is built, THEIRS next, OURS at the merge itself.
 * Nothing is written until all three have been read, so a file that cannot be read leaves OURS
 * alone.
 */
#include "platform/step_status.h"
#include "store/bm_write.h"
#include "tools/shelfctl/cmd/merge.h"
#include "tools/shelfctl/cmd/all_commands.h"
#include "tools/shelfctl/merge/bookmark_records.h"

int merge_files(FileOps& fs, const std::string& base, const std::string& ours, const std::string& theirs,
                CommandIo& io) {
  // One file at a time, OURS last: the merge keeps little of the others.
  std::optional<BmStore> side = read_records(fs, base, io);
  if (!side) return kExitFailed;
  StoreMerge merge(*side);
  // Needed before the assignment: the next file is read before the old value is replaced, so both
  // stores would be in memory at once.
  side.reset();
  side = read_records(fs, theirs, io);
  if (!side) return kExitFailed;
  merge.take_theirs(*side);
  side.reset();
  side = read_records(fs, ours, io);
  if (!side) return kExitFailed;
  std::vector<std::string> conflicts;
  BmStore result = merge.merge_with(*side, conflicts);
  side.reset();
  // A conflict is reported but does not change the exit status; git takes a driver's 0 as a clean
  // merge.
  for (const std::string& line : conflicts) io.err += shelfctl_line("merge: " + line);
  if (const StepStatus s = write_store_file(result, ours, fs); !s.ok()) return command_failed(io, "cannot write " + ours, s);
  return kExitOk;
}

namespace {
int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  if (args.words.size() != 3) return usage_error(io, "merge", "merge takes three files: BASE OURS THEIRS");
  return merge_files(env.fs, args.words[0], args.words[1], args.words[2], io);
}
}  // namespace

extern const Command kMergeCommand{
    "merge",
    "  merge BASE OURS THEIRS\n"
    "                    merge three bookmarks files into OURS (git's merge driver)",
    "usage: shelfctl merge BASE OURS THEIRS\n"
    "\n"
    "Merges three bookmarks files three-way into OURS: what each side changed\n"
    "since BASE is applied to the other. This is the merge driver git runs for\n"
    "bm.txt (shelfctl merge %O %A %B). Exits 1, OURS untouched, when a line of\n"
    "one of them cannot be read.\n"
    "\n"
    "example:\n"
    "  shelfctl merge base.txt bm.txt theirs.txt\n",
    {},
    run,
};

#include "platform/step_status.h"
#include "store/bm_write.h"
#include "tools/shelfctl/cmd/merge.h"
#include "tools/shelfctl/cmd/specs.h"
#include "tools/shelfctl/merge/bookmark_records.h"

int merge_files(FileOps& fs, const std::string& base, const std::string& ours, const std::string& theirs,
                CommandIo& io) {
  Bookmarks sides[3];
  const std::string* paths[3] = {&base, &ours, &theirs};
  for (int i = 0; i < 3; ++i) {
    auto read = read_bookmarks(fs, *paths[i], io);
    if (!read) return kExitFailed;
    sides[i] = std::move(*read);
  }
  const MergeOutcome m = merge_bookmarks(sides[0], sides[1], sides[2]);
  for (const std::string& line : m.conflicts) io.err += shelfctl_line("merge: " + line);
  BmStore result = store_of(m.merged);
  if (const StepStatus s = write_store_file(result, ours, fs); !s.ok()) return command_failed(io, "cannot write " + ours, s);
  return kExitOk;
}

namespace {
int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  if (args.words.size() != 3) return usage_error(io, "merge", "merge takes three files: BASE OURS THEIRS");
  return merge_files(env.fs, args.words[0], args.words[1], args.words[2], io);
}
}  // namespace

extern const CommandSpec kMergeCommand{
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

/*
 * Reads and parses all three files before it writes anything, merges them in memory and then
 * replaces OURS, so a failure on the way in leaves OURS as it was.
 */
#include "platform/step_status.h"
#include "store/bm_write.h"
#include "tools/shelfctl/bookmark_records.h"
#include "tools/shelfctl/sync_commands.h"

int merge_files(const std::string& base, const std::string& ours, const std::string& theirs, CommandIo& io) {
  Bookmarks sides[3];
  const std::string* paths[3] = {&base, &ours, &theirs};
  for (int i = 0; i < 3; ++i) {
    const auto text = read_text(*paths[i], false, io);
    if (!text) return kExitFailed;
    auto parsed = parse_bookmarks(*paths[i], *text, io);
    if (!parsed) return kExitFailed;
    sides[i] = std::move(*parsed);
  }
  const MergeOutcome m = merge_bookmarks(sides[0], sides[1], sides[2]);
  // Conflicts are only reported: the merged result already holds OURS's value for each, and the
  // status stays kExitOk, which git takes as a clean merge.
  for (const std::string& line : m.conflicts) io.err += "shelfctl: merge: " + line + "\n";
  BmStore result = store_of(m.merged);
  if (const StepStatus s = write_store_file(result, ours); !s.ok()) {
    report_step(s);
    io.err += "shelfctl: cannot write " + ours + "\n";
    return kExitFailed;
  }
  return kExitOk;
}

/*
 * Turns the stored bookmarks into one HTML text and sends it to a file or to io.out. The store is
 * read and the text completed before the output is touched, so a failed read leaves an existing
 * file as it was.
 */
#include "tools/shelfctl/cmd/export.h"
#include "tools/shelfctl/cmd/all_commands.h"
#include "tools/shelfctl/formats/bookmark_file.h"
#include "tools/shelfctl/formats/write_output.h"
#include "tools/shelfctl/read_store.h"

int export_bookmarks(FileOps& fs, const std::string& bm_path, const std::string& file, CommandIo& io) {
  const auto store = read_store(fs, bm_path, io);
  if (!store) return kExitFailed;
  const std::string html = write_bookmark_file(*store);
  if (file.empty()) {
    io.out += html;
    return kExitOk;
  }
  if (const StepStatus s = write_output(fs, file, html); !s.ok()) return command_failed(io, "cannot write " + file, s);
  return kExitOk;
}

namespace {
int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  if (args.words.size() > 1) return usage_error(io, "export", "export takes at most one file");
  // No argument and "-" both become an empty name, which export_bookmarks takes to mean io.out; a
  // file really called "-" has to be given as "./-".
  return export_bookmarks(env.fs, env.bm_path(), args.words.empty() || args.words[0] == "-" ? "" : args.words[0], io);
}
}  // namespace

extern const Command kExportCommand{
    "export",
    "  export [FILE]     write the bookmarks as a bookmark file browsers import",
    "usage: shelfctl export [FILE]\n"
    "\n"
    "Writes every section and bookmark as a bookmark file that browsers\n"
    "import, to FILE or to standard output (- or none). A section \"A / B\"\n"
    "becomes folder B inside folder A.\n"
    "\n"
    "example:\n"
    "  shelfctl export ~/bookmarks.html\n",
    {},
    run,
};

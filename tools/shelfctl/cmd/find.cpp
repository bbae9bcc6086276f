/*
 * A thin front to list_bookmarks that passes the words on as its filter, so matching, output and
 * exit status are decided there.
 */
#include "tools/shelfctl/cmd/list.h"
#include "tools/shelfctl/cmd/all_commands.h"

namespace {
constexpr Option kOptions[] = {{"--json", ""}};

int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  // Refused here, so list_bookmarks gets at least one word from this command.
  if (args.words.empty()) return usage_error(io, "find", "find takes one or more words");
  return list_bookmarks(env.fs, env.bm_path(), args.words, args.has("--json"), io);
}
}  // namespace

extern const Command kFindCommand{
    "find",
    "  find WORDS...     list the bookmarks whose title or URL holds every word",
    "usage: shelfctl find WORDS... [--json]\n"
    "\n"
    "Lists, as list does, the bookmarks whose title or URL holds every word,\n"
    "in any case. Exits 1 when none does.\n"
    "\n"
    "options:\n"
    "  --json            print a JSON array of objects with the keys section,\n"
    "                    title and url\n"
    "\n"
    "example:\n"
    "  shelfctl find recipe soup\n",
    kOptions,
    run,
};

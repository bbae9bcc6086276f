/*
 * Fetches one page from the server and prints its HTML. run takes the call settings from the
 * options, builds an open_url tag for the given URL or for vyr:/bm/, and has ask read the answer
 * until the server closes the connection.
 */
#include "tools/shelfctl/cmd/all_commands.h"
#include "tools/shelfctl/talk.h"

namespace {
constexpr std::string_view kName = "page";
constexpr Option kOptions[] = {kTimeoutOption};

int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  const auto call = server_call(args, env, kName, io);
  if (!call) return kExitUsage;
  if (args.words.size() > 1) return usage_error(io, kName, "page takes at most one URL");
  const std::string url = args.words.empty() ? "vyr:/bm/" : args.words[0];
  const auto tag = request_tag("open_url", {{"url", url}}, io);
  if (!tag) return kExitUsage;
  const auto a = ask(*tag, Ending::SERVER_CLOSES, *call, io);
  if (!a) return kExitFailed;
  // Only a page counts as success here; the status message and reload request that modify
  // understands are unexpected answers.
  if (!a->is_page) return unexpected(io, *a);
  append_ending_line(io, a->html);
  return kExitOk;
}
}  // namespace

extern const Command kPageCommand{
    kName,
    "  page [URL]        print the HTML of the bookmarks page (vyr:/bm/ by default)",
    "usage: shelfctl page [URL] [--timeout SECONDS]\n"
    "\n"
    "Opens URL (vyr:/bm/ when none is given) on the server and prints the\n"
    "HTML of the page it sends.\n"
    "\n"
    "options:\n"
    "  --timeout SECONDS give up when the answer has not ended after SECONDS\n"
    "                    (default 10)\n"
    "\n"
    "example:\n"
    "  shelfctl page > bookmarks.html\n",
    kOptions,
    run,
};

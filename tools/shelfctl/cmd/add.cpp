#include "tools/shelfctl/cmd/specs.h"
#include "tools/shelfctl/talk.h"

namespace {
constexpr std::string_view kName = "add";
constexpr OptionSpec kOptions[] = {kTimeoutOption};

int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  const auto call = server_call(args, env, kName, io);
  if (!call) return kExitUsage;
  if (args.words.empty() || args.words.size() > 2)
    return usage_error(io, kName, "add takes a URL and an optional title");
  const std::string title = args.words.size() == 2 ? args.words[1] : "";
  // The title goes first: URLs often hold the word "title", and the server
  // would take that occurrence for the attribute.
  const auto tag = request_tag("add_bookmark", {{"title", title}, {"url", args.words[0]}}, io);
  if (!tag) return kExitUsage;
  const auto a = ask(*tag, Ending::SERVER_CLOSES, *call, io);
  if (!a) return kExitFailed;
  if (a->tags.size() != 1 || cmd_of(a->tags[0]) != "send_status_message") return unexpected(io, *a);
  const bool saved = answer_attr(a->tags[0], "msg") != "Could not save bookmark!";
  return print_attr(io, a->tags[0], "msg", saved ? kExitOk : kExitRefused);
}
}  // namespace

extern const CommandSpec kAddCommand{
    kName,
    "  add URL [TITLE]   bookmark URL through the server, print its status message",
    "usage: shelfctl add URL [TITLE] [--timeout SECONDS]\n"
    "\n"
    "Bookmarks URL as the browser's add does, through the running server, and\n"
    "prints the server's status message. Exits 3 when the server could not\n"
    "save the bookmark.\n"
    "\n"
    "options:\n"
    "  --timeout SECONDS give up when the answer has not ended after SECONDS\n"
    "                    (default 10)\n"
    "\n"
    "example:\n"
    "  shelfctl add https://example.org/ 'An example'\n",
    kOptions,
    run,
};

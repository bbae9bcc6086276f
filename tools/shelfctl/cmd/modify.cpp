/*
 * Opens the modify page on the server, with an optional query, and turns the answer into output
 * and an exit status. run builds the URL and its tag, sends it through ask and sorts what comes
 * back: a page is printed, a status message is a refusal, a reload request is an accepted edit.
 * Other answers go to unexpected.
 */
#include "tools/shelfctl/cmd/all_commands.h"
#include "tools/shelfctl/talk.h"

namespace {
constexpr std::string_view kName = "modify";
constexpr Option kOptions[] = {kTimeoutOption};

int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  const auto call = server_call(args, env, kName, io);
  if (!call) return kExitUsage;
  if (args.words.size() > 1) return usage_error(io, kName, "modify takes at most one query");
  std::string url = "vyr:/bm/modify";
  // The query is appended as typed, with no encoding: "url1=on" gives "vyr:/bm/modify?url1=on".
  if (!args.words.empty()) url += "?" + args.words[0];
  const auto tag = request_tag("open_url", {{"url", url}}, io);
  if (!tag) return kExitUsage;
  const auto a = ask(*tag, Ending::SERVER_CLOSES, *call, io);
  if (!a) return kExitFailed;
  if (a->is_page) {
    append_ending_line(io, a->html);
    return kExitOk;
  }
  // Exactly one tag may follow here, which is what makes the uses of tags[0] below valid.
  if (a->tags.size() != 1) return unexpected(io, *a);
  const std::string cmd = cmd_of(a->tags[0]);
  // A refusal has its own exit status, so a script can tell it from a failed exchange.
  if (cmd == "send_status_message") return print_attr(io, a->tags[0], "msg", kExitRefused);
  if (cmd != "reload_request") return unexpected(io, *a);
  const auto target = answer_attr(a->tags[0], "url");
  if (!target) return command_failed(io, "the answer has no url: " + a->tags[0]);
  io.out += "reload " + *target + "\n";
  return kExitOk;
}
}  // namespace

extern const Command kModifyCommand{
    kName,
    "  modify [QUERY]    open vyr:/bm/modify or vyr:/bm/modify?QUERY on the server",
    "usage: shelfctl modify [QUERY] [--timeout SECONDS]\n"
    "\n"
    "Opens vyr:/bm/modify, or vyr:/bm/modify?QUERY, and prints the answer: a\n"
    "page's HTML, the message of a refused edit (exit 3), or \"reload URL\"\n"
    "after an accepted one. The rm, mv, retitle and add commands edit by\n"
    "address and title instead.\n"
    "\n"
    "options:\n"
    "  --timeout SECONDS give up when the answer has not ended after SECONDS\n"
    "                    (default 10)\n"
    "\n"
    "example:\n"
    "  shelfctl modify 'operation=delete&submit=submit.&url1=on'\n",
    kOptions,
    run,
};

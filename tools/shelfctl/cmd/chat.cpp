/*
 * Sends one chat message and prints each reply the server gives before the exchange ends. The
 * connection is ended politely unless --hang-up asks for a plain close.
 */
#include "tools/shelfctl/cmd/all_commands.h"
#include "tools/shelfctl/talk.h"

namespace {
constexpr std::string_view kName = "chat";
constexpr Option kOptions[] = {kTimeoutOption, kHangUpOption};

int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  // Runs before the word count is checked, so its error is the one shown when both are wrong.
  const auto call = server_call(args, env, kName, io);
  if (!call) return kExitUsage;
  if (args.words.size() != 1) return usage_error(io, kName, "chat takes one message");
  const auto tag = request_tag("chat", {{"msg", args.words[0]}}, io);
  if (!tag) return kExitUsage;
  const auto a = ask(*tag, args.has(kHangUpOption.name) ? Ending::HANG_UP : Ending::POLITE, *call, io);
  if (!a) return kExitFailed;
  // No tags means the server did not reply, which is a success that prints nothing. Tags are
  // checked and printed in turn, so replies before an unexpected tag have already been added to
  // the output.
  for (const std::string& t : a->tags) {
    if (cmd_of(t) != "chat") return unexpected(io, *a);
    if (print_attr(io, t, "msg", kExitOk) != kExitOk) return kExitFailed;
  }
  return kExitOk;
}
}  // namespace

extern const Command kChatCommand{
    kName,
    "  chat MSG          send a chat greeting, print the server's reply (if any)",
    "usage: shelfctl chat MSG [--timeout SECONDS] [--hang-up]\n"
    "\n"
    "Sends a chat greeting and prints the server's reply, if any. The server\n"
    "keeps a chat's connection open and exits when the peer closes it, so the\n"
    "exchange is ended with an add_bookmark tag that carries no URL.\n"
    "\n"
    "options:\n"
    "  --timeout SECONDS give up when the answer has not ended after SECONDS\n"
    "                    (default 10)\n"
    "  --hang-up         close the connection after the reply; the server then\n"
    "                    exits with status 1\n"
    "\n"
    "example:\n"
    "  shelfctl chat 'Hi server'\n",
    kOptions,
    run,
};

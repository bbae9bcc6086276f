#include "tools/shelfctl/cmd/all_commands.h"
#include "tools/shelfctl/talk.h"

namespace {
constexpr std::string_view kName = "send";
constexpr Option kOptions[] = {kTimeoutOption, kHangUpOption};

// How the server ends the exchange for a raw tag, by the rules it reads
// tags with: it closes after add_bookmark and open_url and keeps the
// connection open for anything else. (A text without ">" never goes out.)
Ending raw_ending(const std::string& tag, bool hang_up) {
  const std::string cmd = cmd_of(tag);
  if (cmd == "add_bookmark" || cmd == "open_url") return Ending::SERVER_CLOSES;
  return hang_up ? Ending::HANG_UP : Ending::POLITE;
}

int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  const auto call = server_call(args, env, kName, io);
  if (!call) return kExitUsage;
  if (args.words.size() != 1) return usage_error(io, kName, "send takes one tag");
  const std::string& tag = args.words[0];
  if (const StepStatus s = check_length(tag); !s.ok()) return usage_error(io, kName, s.text);
  // The server ends at a text without ">", as at a browser gone away.
  if (tag.find('>') == std::string::npos)
    return usage_error(io, kName, "the tag has no \">\"; the server would end");
  const ExchangeResult r = exchange(call->port, tag, raw_ending(tag, args.has(kHangUpOption.name)), call->timing);
  append_ending_line(io, r.received);
  if (const StepStatus s = exchange_status(r, *call); !s.ok()) return command_failed(io, "", s);
  const Answer a = parse_answer(r.received);
  if (!a.fault.empty()) return command_failed(io, "the answer was cut short: " + a.fault);
  return kExitOk;
}
}  // namespace

extern const Command kSendCommand{
    kName,
    "  send TAG          send TAG as it is, print the answer as it arrives",
    "usage: shelfctl send TAG [--timeout SECONDS] [--hang-up]\n"
    "\n"
    "Sends TAG as it is and prints the answer as it arrived. A tag without\n"
    "\">\" is refused: the server would take it for a browser gone away.\n"
    "\n"
    "options:\n"
    "  --timeout SECONDS give up when the answer has not ended after SECONDS\n"
    "                    (default 10)\n"
    "  --hang-up         close the connection after the reply; the server then\n"
    "                    exits with status 1\n"
    "\n"
    "example:\n"
    "  shelfctl send \"<vyr cmd='open_url' url='vyr:/bm/'>\"\n",
    kOptions,
    run,
};

/*
 * Adds a bookmark in one of two ways, chosen in run by whether --section is given. Without it, the
 * request goes to the running server and the server's message decides the exit code. With it, the
 * bookmarks are edited directly through change_bookmarks and no server is contacted.
 */
#include "store/clean_text.h"
#include "tools/shelfctl/cmd/all_commands.h"
#include "tools/shelfctl/edit_session.h"
#include "tools/shelfctl/find_records.h"
#include "tools/shelfctl/talk.h"

namespace {
constexpr std::string_view kName = "add";
constexpr Option kOptions[] = {kTimeoutOption, {"--section", "TITLE"}};

int add_through_server(const Args& args, ShelfEnv& env, const std::string& title, CommandIo& io) {
  const auto call = server_call(args, env, kName, io);
  if (!call) return kExitUsage;
  // The title goes first: URLs often hold the word "title", and the server
  // would take that occurrence for the attribute.
  const auto tag = request_tag("add_bookmark", {{"title", title}, {"url", args.words[0]}}, io);
  // A tag that cannot be built comes from the words the user typed, so it counts as a usage error;
  // failures after this point give kExitFailed.
  if (!tag) return kExitUsage;
  const auto a = ask(*tag, Ending::SERVER_CLOSES, *call, io);
  if (!a) return kExitFailed;
  // The size is tested before tags[0] is touched. Exactly one status message is accepted, so a
  // page or a second tag is reported as unexpected.
  if (a->tags.size() != 1 || cmd_of(a->tags[0]) != "send_status_message") return unexpected(io, *a);
  // The message text is the only sign of a failed save, so this string must match the server's
  // wording exactly. A tag without msg also counts as saved here, but print_attr then reports it
  // and gives kExitFailed.
  const bool saved = answer_attr(a->tags[0], "msg") != "Could not save bookmark!";
  return print_attr(io, a->tags[0], "msg", saved ? kExitOk : kExitRefused);
}

// Filed as the server's add files a bookmark, only in the section named.
int add_to_section(const std::string& section, const std::string& url, const std::string& title, BmStore& store,
                   CommandIo& io) {
  const auto key = section_to_file_in(store, section, io);
  if (!key) return kExitFailed;
  if (!store.url_add(*key, url, title)) return command_failed(io, "no bookmark can be added");
  io.out += "added " + url + " " + quoted(title) + " to " + quoted(section) + "\n";
  return kExitOk;
}

int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  if (args.words.empty() || args.words.size() > 2)
    return usage_error(io, kName, "add takes a URL and an optional title");
  // An omitted title is sent to the server as an empty value; only the --section path below
  // replaces it with "(Untitled)".
  const std::string title = args.words.size() == 2 ? args.words[1] : "";
  const auto section = args.value("--section");
  if (!section) return add_through_server(args, env, title, io);
  // Refused rather than ignored, since there is no answer to wait for on this path.
  if (args.has("--timeout")) return usage_error(io, kName, "add --section needs no server and takes no --timeout");
  const std::string url = clean_url(args.words[0]), kept = clean_title(title.empty() ? "(Untitled)" : title),
                    in = clean_title(*section);
  // The values are cleaned before the edit, so the "added" line shows what was passed to the
  // store. The callback writes to the io it is handed, not to the one run received.
  return change_bookmarks(
      env, [&](BmStore& store, CommandIo& said) { return add_to_section(in, url, kept, store, said); }, io);
}
}  // namespace

extern const Command kAddCommand{
    kName,
    "  add URL [TITLE]   bookmark URL through the server, print its status message\n"
    "  add URL [TITLE] --section TITLE\n"
    "                    bookmark URL in a section, made when missing",
    "usage: shelfctl add URL [TITLE] [--timeout SECONDS]\n"
    "       shelfctl add URL [TITLE] --section TITLE\n"
    "\n"
    "Bookmarks URL as the browser's add does, through the running server, and\n"
    "prints the server's status message. Exits 3 when the server could not\n"
    "save the bookmark. With --section, files it at the end of that section,\n"
    "made at the end when there is none, without a server.\n"
    "\n"
    "options:\n"
    "  --section TITLE   the section to file the bookmark in\n"
    "  --timeout SECONDS give up when the answer has not ended after SECONDS\n"
    "                    (default 10)\n"
    "\n"
    "example:\n"
    "  shelfctl add https://example.org/ 'An example'\n"
    "  shelfctl add https://example.org/ --section Reading\n",
    kOptions,
    run,
};

/*
 * Turns a shelfctl argument list into one command's run and exit status. run_shelfctl sorts the
 * arguments into options and plain words, then hands the words after the first to the handler the
 * first word names. Handlers check their argument count before doing work. Those for the server
 * build a tag, pass it through one exchange and judge the parsed answer; those for the bookmarks
 * file pass its path and the options on to functions declared in other headers. Text is appended
 * to the caller's CommandIo, and failures come back as exit statuses, not exceptions thrown here.
 */
#include "tools/shelfctl/commands.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "platform/report.h"
#include "protocol/tag_codec.h"
#include "tools/shelfctl/answer.h"
#include "tools/shelfctl/exchange.h"
#include "tools/shelfctl/file_commands.h"
#include "tools/shelfctl/request.h"
#include "tools/shelfctl/sync_commands.h"

namespace {
// Several figures here repeat values the code takes from elsewhere and must be changed together
// with them: the port is kServerPort, the 10 second default is Timing::answer_ms (10000), the half
// second is Timing::reply_ms (500), and the exit statuses are the kExit constants.
constexpr std::string_view kUsage =
    "usage: shelfctl COMMAND [ARGUMENTS] [OPTIONS]\n"
    "\n"
    "Talks to the shelfd bookmarks server on 127.0.0.1:12345, and reads and\n"
    "merges the bookmarks file ~/.morvu/bm.txt.\n"
    "\n"
    "commands that talk to the server:\n"
    "  chat MSG          send a chat greeting, print the server's reply (if any)\n"
    "  add URL [TITLE]   bookmark URL, print the server's status message\n"
    "  page [URL]        print the HTML of the bookmarks page (URL vyr:/bm/ if\n"
    "                    none is given)\n"
    "  modify [QUERY]    open vyr:/bm/modify, or vyr:/bm/modify?QUERY, and print\n"
    "                    the answer: a page's HTML, the message of a refused\n"
    "                    edit, or \"reload URL\" after an accepted one\n"
    "  send TAG          send TAG as it is, print the answer as it arrives\n"
    "\n"
    "commands that work on the bookmarks file (no server needed):\n"
    "  list              print every bookmark: section, title and URL, separated\n"
    "                    by tabs, one bookmark a line\n"
    "  find WORDS...     the same for the bookmarks whose title or URL holds\n"
    "                    every word, in any case; exits 1 when none does\n"
    "  export [FILE]     write every section and bookmark as a bookmark file\n"
    "                    that browsers import, to FILE or standard output (-);\n"
    "                    a section \"A / B\" becomes folder B inside folder A\n"
    "  import FILE       merge a bookmark file that a browser exported (- reads\n"
    "                    standard input); the bookmarks file before it becomes\n"
    "                    ~/.morvu/bm.txt.bak\n"
    "  import --from chromium|firefox [PROFILE-DIR]\n"
    "                    merge the bookmarks of a browser's profile, by default\n"
    "                    the one the browser starts with\n"
    "  backups           list the backups: one for each of the last 15 days with\n"
    "                    saves (~/.morvu/backups/bm-DATE.txt), then bm.txt.bak;\n"
    "                    date, sections, URLs and bytes, separated by tabs\n"
    "  restore DATE|bak  put back the backup of DATE (YYYY-MM-DD) or bm.txt.bak;\n"
    "                    the file it replaces becomes bm.txt.bak, so \"restore\n"
    "                    bak\" undoes it\n"
    "  edit              open a copy of the bookmarks file in $VISUAL, $EDITOR or\n"
    "                    vi, and save it when it reads cleanly, merged with what\n"
    "                    the server saved meanwhile\n"
    "\n"
    "commands for keeping ~/.morvu in git on several machines:\n"
    "  sync-setup [DIR]  make DIR (default ~/.morvu) a git repository with the\n"
    "                    merge driver for bm.txt, and ignore the local files\n"
    "  merge BASE OURS THEIRS\n"
    "                    merge three bookmarks files into OURS (git's merge\n"
    "                    driver: shelfctl merge %O %A %B); 1 when a line of one\n"
    "                    of them cannot be read\n"
    "\n"
    "options (before or after the command's words; \"--\" ends them):\n"
    "  --timeout SECONDS give up when the answer has not ended after SECONDS\n"
    "                    (default 10)\n"
    "  --hang-up         chat, send: close the connection after the reply; the\n"
    "                    server then exits with status 1\n"
    "  --json            list, find: print a JSON array of objects with the\n"
    "                    keys section, title and url; import: print the counts\n"
    "                    as a JSON object; backups: with the keys date,\n"
    "                    sections, urls and bytes\n"
    "  --any-html        import: take the links of a page that is no bookmark\n"
    "                    file\n"
    "  -h, --help        print this help\n"
    "  --version         print the version\n"
    "\n"
    "The server keeps the connection open after a chat (and after a tag whose\n"
    "command it does not know) and exits when the peer closes it; the protocol\n"
    "has no way to end a chat. shelfctl waits half a second for a reply, then\n"
    "ends the exchange with an add_bookmark tag that carries no URL, which the\n"
    "server answers by closing the connection without adding anything.\n"
    "Interrupting shelfctl in the middle of a chat can end the server.\n"
    "\n"
    "The server serves one connection at a time: while a browser holds a chat\n"
    "connection open, shelfctl waits and then times out.\n"
    "\n"
    "Nothing is sent unless the server's end of the connection belongs to the\n"
    "user who runs shelfctl: while shelfd is not running, anyone can listen on\n"
    "its port.\n"
    "\n"
    "exit status: 0 answer received; 1 no server or another user's, connection\n"
    "reset, answer cut short or timed out, a file that could not be read or\n"
    "written, an import refused, a find that found nothing; 2 usage error, or\n"
    "a request the server would misread; 3 modify: the server refused the edit;\n"
    "add: the server could not save the bookmark.\n";

constexpr std::string_view kPageUrl = "vyr:/bm/";
constexpr std::string_view kModifyUrl = "vyr:/bm/modify";

// Filled by run_shelfctl before a command is picked, so an option is accepted with whatever
// command follows; a handler that has no use for it ignores it.
struct Options {
  // --timeout changes answer_ms alone; the waits for a reply and for repeating the closing tag
  // keep their defaults.
  Timing timing;
  bool hang_up = false;
  bool json = false;
  // Set from run_shelfctl's parameter, not from the command line.
  uint16_t port = kServerPort;
  bool any_html = false;
  // Unset means that import reads a bookmark file. The value is stored as typed and checked in
  // import_file, so a wrong browser name goes unnoticed with other commands.
  std::optional<std::string> from;
};

// Hands back the status so that a handler can report and leave in one return statement.
int usage_error(CommandIo& io, const std::string& text) {
  io.err += "shelfctl: " + text + "\n(see shelfctl --help)\n";
  return kExitUsage;
}

int fail(CommandIo& io, const std::string& text) {
  io.err += "shelfctl: " + text + "\n";
  return kExitFailed;
}

// What is printed ends with a line feed, also when the server's text does not.
void append_ending_line(CommandIo& io, std::string_view text) {
  io.out += text;
  // Empty text stays empty: without the first test, an answer with nothing in it would print a
  // blank line.
  if (!text.empty() && !text.ends_with('\n')) io.out += '\n';
}

// A tag without cmd gives an empty string, which equals none of the command names the callers
// compare with, so such a tag ends up as an unexpected answer.
std::string cmd_of(const std::string& tag) { return answer_attr(tag, "cmd").value_or(""); }

// A failed exchange as the user should read it; none when it went through.
std::optional<std::string> exchange_failure(const ExchangeResult& r, const Options& o) {
  // Names the port the exchange used, which differs from the one in the help text when the caller
  // passed another.
  const std::string where = "127.0.0.1:" + std::to_string(o.port);
  switch (r.outcome) {
    case Outcome::DONE:
      return std::nullopt;
    case Outcome::NO_SERVER:
      return "no server listens on " + where + " (is shelfd running?)";
    case Outcome::NOT_OWN_SERVER:
      // exchange puts the owner's uid in detail, or leaves it empty when it found no owner, and
      // the two cases get different explanations.
      return "what listens on " + where + " is not your shelfd: " +
             (r.detail.empty() ? "its end of the connection has no owner any more (a shelfd of another user "
                                 "closes the connection at once)"
                               : "it belongs to another user (uid " + r.detail + ")") +
             "; nothing was sent";
    case Outcome::SOCKET_FAILED:
    case Outcome::SEND_FAILED:
      // exchange has already put the name of the failed call in front of the system's message,
      // such as "connect: ...", so the text can be shown as it is.
      return r.detail;
    case Outcome::RESET:
      return std::string(
          "the connection was reset before the answer was complete (shelfd resets the connections of other "
          "users)");
    case Outcome::TIMEOUT: {
      // Loses nothing to rounding, as answer_ms is either the default 10000 or a whole number of
      // seconds times 1000: 10000 gives "10 seconds", 1000 gives "1 second".
      const int seconds = o.timing.answer_ms / 1000;
      return "no complete answer within " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds") +
             " (the server serves one connection at a time: is another client holding it?)";
    }
    case Outcome::CLOSED_EARLY:
      return std::string(
          "the server closed a connection it keeps open: it has ended, or it refused the connection (shelfd serves "
          "only its own user)");
  }
  // The cases above return for the listed outcomes; this covers a value outside the enumeration,
  // which would otherwise run off the end of the function.
  return std::string("unknown failure");
}

// Sends the tag and takes the answer apart; a failed exchange or an answer
// cut short is reported and gives none.
std::optional<Answer> ask(const std::string& tag, Ending ending, const Options& o, CommandIo& io) {
  // The exchange is judged before its bytes are parsed, so what arrived before a reset or timeout
  // is dropped and the user reads the real cause instead of a complaint about a truncated answer.
  // send_raw does the opposite and prints what came.
  const ExchangeResult r = exchange(o.port, tag, ending, o.timing);
  if (const auto why = exchange_failure(r, o)) {
    fail(io, *why);
    return std::nullopt;
  }
  Answer a = parse_answer(r.received);
  if (!a.fault.empty()) {
    fail(io, "the answer was cut short: " + a.fault);
    return std::nullopt;
  }
  return a;
}

// Builds the tag or reports why it cannot be built. On an empty result the message is already in
// io.err, so callers just return.
std::optional<std::string> request(std::string_view cmd, const std::vector<Attr>& attrs, CommandIo& io) {
  std::string why;
  auto tag = make_request(cmd, attrs, why);
  // The status from fail is dropped on purpose: callers return kExitUsage, because a request that
  // cannot be expressed is the user's input at fault and not the server's.
  if (!tag) fail(io, "cannot send this request: " + why);
  return tag;
}

int unexpected(CommandIo& io, const Answer& a) {
  // Has to come before the return below, since front() on an empty vector is undefined.
  if (a.tags.empty()) {
    return fail(io,
                "the server closed the connection without an answer: it has ended, or it refused the connection "
                "(shelfd serves only its own user)");
  }
  return fail(io, "unexpected answer: " + a.tags.front());
}

// The text of a message-carrying tag, or a report that it has none.
int print_attr(CommandIo& io, const std::string& tag, const char* name, int status) {
  const auto value = answer_attr(tag, name);
  if (!value) return fail(io, std::string("the answer has no ") + name + ": " + tag);
  io.out += *value + "\n";
  return status;
}

int chat(const std::vector<std::string>& args, const Options& o, CommandIo& io) {
  if (args.size() != 1) return usage_error(io, "chat takes one message");
  const auto tag = request("chat", {{"msg", args[0]}}, io);
  if (!tag) return kExitUsage;
  // POLITE has exchange send the closing tag after the reply, which keeps the server running;
  // HANG_UP closes from this side.
  const auto a = ask(*tag, o.hang_up ? Ending::HANG_UP : Ending::POLITE, o, io);
  if (!a) return kExitFailed;
  // No tags at all is a success that prints nothing, because a chat need not be answered. With
  // several tags, messages printed before an odd one stay in io.out although the status becomes 1.
  for (const std::string& t : a->tags) {
    if (cmd_of(t) != "chat") return unexpected(io, *a);
    if (print_attr(io, t, "msg", kExitOk) != kExitOk) return kExitFailed;
  }
  return kExitOk;
}

int add(const std::vector<std::string>& args, const Options& o, CommandIo& io) {
  if (args.empty() || args.size() > 2) return usage_error(io, "add takes a URL and an optional title");
  // The attribute is sent even when no title was given, as an empty one.
  const std::string title = args.size() == 2 ? args[1] : "";
  // The title goes first: URLs often hold the word "title", and the server
  // would take that occurrence for the attribute.
  const auto tag = request("add_bookmark", {{"title", title}, {"url", args[0]}}, io);
  if (!tag) return kExitUsage;
  const auto a = ask(*tag, Ending::SERVER_CLOSES, o, io);
  if (!a) return kExitFailed;
  if (a->tags.size() != 1 || cmd_of(a->tags[0]) != "send_status_message") return unexpected(io, *a);
  // The server marks a failed save by the wording of its message alone, so this text must match
  // the server's letter for letter or a failure would exit 0. With no msg at all the comparison
  // counts as saved, but print_attr then finds nothing to print and returns kExitFailed.
  const bool saved = answer_attr(a->tags[0], "msg") != "Could not save bookmark!";
  return print_attr(io, a->tags[0], "msg", saved ? kExitOk : kExitRefused);
}

int page(const std::vector<std::string>& args, const Options& o, CommandIo& io) {
  if (args.size() > 1) return usage_error(io, "page takes at most one URL");
  const std::string url = args.empty() ? std::string(kPageUrl) : args[0];
  const auto tag = request("open_url", {{"url", url}}, io);
  if (!tag) return kExitUsage;
  const auto a = ask(*tag, Ending::SERVER_CLOSES, o, io);
  if (!a) return kExitFailed;
  // A well-formed tag in place of HTML is no success here, unlike in modify, where tags are
  // regular answers.
  if (!a->is_page) return unexpected(io, *a);
  append_ending_line(io, a->html);
  return kExitOk;
}

int modify(const std::vector<std::string>& args, const Options& o, CommandIo& io) {
  if (args.size() > 1) return usage_error(io, "modify takes at most one query");
  std::string url(kModifyUrl);
  // The query goes in as typed, without escaping: "modify a=1" asks for vyr:/bm/modify?a=1. The
  // caller's shell needs quotes around a query that holds "&".
  if (!args.empty()) url += "?" + args[0];
  const auto tag = request("open_url", {{"url", url}}, io);
  if (!tag) return kExitUsage;
  const auto a = ask(*tag, Ending::SERVER_CLOSES, o, io);
  if (!a) return kExitFailed;
  // Three answers are regular: a page (exit 0), a status message, which here means that the edit
  // was refused (exit 3), and a reload request after an accepted edit (exit 0). Anything else,
  // including more than one tag, is reported as unexpected.
  if (a->is_page) {
    append_ending_line(io, a->html);
    return kExitOk;
  }
  if (a->tags.size() != 1) return unexpected(io, *a);
  const std::string cmd = cmd_of(a->tags[0]);
  if (cmd == "send_status_message") return print_attr(io, a->tags[0], "msg", kExitRefused);
  if (cmd != "reload_request") return unexpected(io, *a);
  const auto target = answer_attr(a->tags[0], "url");
  if (!target) return fail(io, "the answer has no url: " + a->tags[0]);
  io.out += "reload " + *target + "\n";
  return kExitOk;
}

// How the server ends the exchange for a raw tag, by the rules it reads
// tags with: it closes after add_bookmark and open_url and keeps the
// connection open for anything else. (A text without ">" never goes out.)
Ending raw_ending(const std::string& tag, const Options& o) {
  const std::string cmd = answer_attr(tag, "cmd").value_or("");
  if (cmd == "add_bookmark" || cmd == "open_url") return Ending::SERVER_CLOSES;
  return o.hang_up ? Ending::HANG_UP : Ending::POLITE;
}

int send_raw(const std::vector<std::string>& args, const Options& o, CommandIo& io) {
  if (args.size() != 1) return usage_error(io, "send takes one tag");
  const std::string& tag = args[0];
  // The tag does not pass through make_request, so the length and the closing ">" are checked
  // here, before a connection is opened.
  if (const auto why = too_long(tag)) return usage_error(io, *why);
  // The server ends at a text without ">", as at a browser gone away.
  if (tag.find('>') == std::string::npos) return usage_error(io, "the tag has no \">\"; the server would end");
  const ExchangeResult r = exchange(o.port, tag, raw_ending(tag, o), o.timing);
  // Printed before the outcome is looked at, so a partial answer is still shown when the exchange
  // fails and the exit status is 1.
  append_ending_line(io, r.received);
  if (const auto why = exchange_failure(r, o)) return fail(io, *why);
  // Parsed just to learn whether the answer is complete; the text has been printed already.
  const Answer a = parse_answer(r.received);
  if (!a.fault.empty()) return fail(io, "the answer was cut short: " + a.fault);
  return kExitOk;
}

std::optional<int> parse_seconds(std::string_view text) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Comparing end with the end of the text refuses trailing characters: "10s" and "1.5" stop
  // early. Empty text fails through ec. The upper limit of 86400 also keeps the later conversion
  // to milliseconds, at most 86400000, within an int.
  if (ec != std::errc() || end != text.data() + text.size() || v <= 0 || v > 86400) return std::nullopt;
  return v;
}

// One place for the path, so that the file commands work on the same bookmarks file.
std::string bm_path() { return home_dir() + "/.morvu/bm.txt"; }

int list(const std::vector<std::string>& args, const Options& o, CommandIo& io) {
  if (!args.empty()) return usage_error(io, "list takes no arguments (find WORDS... picks bookmarks)");
  // Shares list_bookmarks with find; the empty word list is what sets this command apart.
  return list_bookmarks(bm_path(), {}, o.json, io);
}

int find(const std::vector<std::string>& args, const Options& o, CommandIo& io) {
  if (args.empty()) return usage_error(io, "find takes one or more words");
  return list_bookmarks(bm_path(), args, o.json, io);
}

int export_file(const std::vector<std::string>& args, CommandIo& io) {
  if (args.size() > 1) return usage_error(io, "export takes at most one file");
  // An empty name stands for standard output, so leaving the file out and giving "-" come to the
  // same.
  return export_bookmarks(bm_path(), args.empty() || args[0] == "-" ? "" : args[0], io);
}

int backups(const std::vector<std::string>& args, const Options& o, CommandIo& io) {
  if (!args.empty()) return usage_error(io, "backups takes no arguments");
  return list_backups(bm_path(), o.json, io);
}

int restore(const std::vector<std::string>& args, CommandIo& io) {
  if (args.size() != 1) return usage_error(io, "restore takes a date YYYY-MM-DD or bak");
  return restore_backup(bm_path(), args[0], io);
}

int import_file(const std::vector<std::string>& args, const Options& o, CommandIo& io) {
  ImportOptions import;
  import.any_html = o.any_html;
  import.json = o.json;
  import.home = home_dir();
  // With --from the single argument is an optional profile folder, and without it a required file.
  // Both travel in import.file, and import.from tells which is meant.
  if (o.from) {
    if (*o.from == "chromium") {
      import.from = Browser::CHROMIUM;
    } else if (*o.from == "firefox") {
      import.from = Browser::FIREFOX;
    } else {
      return usage_error(io, "--from takes chromium or firefox");
    }
    if (args.size() > 1) return usage_error(io, "import --from takes at most one profile folder");
    if (!args.empty()) import.file = args[0];
  } else {
    if (args.size() != 1) return usage_error(io, "import takes one file (- for standard input)");
    import.file = args[0];
  }
  return import_bookmarks(bm_path(), import, io);
}

int merge(const std::vector<std::string>& args, CommandIo& io) {
  if (args.size() != 3) return usage_error(io, "merge takes three files: BASE OURS THEIRS");
  // The order matters: the result is written to the second file, so swapping arguments would
  // overwrite the wrong one. The user's own bookmarks path plays no part, as git passes the files
  // to merge.
  return merge_files(args[0], args[1], args[2], io);
}

int setup(const std::vector<std::string>& args, CommandIo& io) {
  if (args.size() > 1) return usage_error(io, "sync-setup takes at most one directory");
  // The default is the directory that bm_path points into; change the two together.
  return sync_setup(args.empty() ? home_dir() + "/.morvu" : args[0], io);
}

int edit(const std::vector<std::string>& args, CommandIo& io) {
  if (!args.empty()) return usage_error(io, "edit takes no arguments");
  // The editor and the prompt are passed in, so edit_bookmarks itself depends on neither the
  // environment nor a terminal. The prompt writes straight to stderr, because text in io is not
  // shown while the command is still running.
  return edit_bookmarks(bm_path(), editor_from_environment(), terminal_prompt(), io);
}
}  // namespace

int run_shelfctl(const std::vector<std::string>& args, uint16_t port, CommandIo& io) {
  Options o;
  o.port = port;
  std::vector<std::string> words;
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" counts as a word, since import and export use it for the standard streams. After
    // "--" everything is a word, so a message such as "-hello" can be sent with: chat -- -hello.
    if (options_end || !a.starts_with("-") || a == "-") {
      words.push_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
    } else if (a == "-h" || a == "--help") {
      io.out += kUsage;
      // Leaves at once: arguments after this one are not looked at, while a bad option before it
      // has already been reported.
      return kExitOk;
    } else if (a == "--version") {
      // SHELFD_VERSION must be a string literal, as it is joined to its neighbours at compile
      // time.
      io.out += "shelfctl " SHELFD_VERSION "\n";
      return kExitOk;
    } else if (a == "--hang-up") {
      o.hang_up = true;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--any-html") {
      o.any_html = true;
    } else if (a == "--from" || a.starts_with("--from=")) {
      // a still refers to the option itself after ++i, so the comparison on the next line holds
      // while args[i] is already the value. The word after the option is taken even if it starts
      // with "-".
      if (a == "--from" && ++i == args.size()) return usage_error(io, "--from needs chromium or firefox");
      // 7 is the length of "--from=": "--from=firefox" gives "firefox". A repeated option replaces
      // the earlier value.
      o.from = a == "--from" ? args[i] : a.substr(7);
    } else if (a == "--timeout" || a.starts_with("--timeout=")) {
      // A view is enough, because both forms point into args, which outlives it.
      std::string_view value;
      if (a == "--timeout") {
        if (++i == args.size()) return usage_error(io, "--timeout needs a number of seconds");
        value = args[i];
      } else {
        // 10 is the length of "--timeout=". With nothing after it the value is empty, and
        // parse_seconds refuses it.
        value = std::string_view(a).substr(10);
      }
      const auto seconds = parse_seconds(value);
      if (!seconds) return usage_error(io, "--timeout needs a whole number of seconds from 1 to 86400");
      o.timing.answer_ms = *seconds * 1000;
    } else {
      return usage_error(io, "unknown option " + a);
    }
  }
  // Must precede the two lines below, which read words[0] and start a range at begin() + 1.
  if (words.empty()) return usage_error(io, "no command given");
  const std::string& command = words[0];
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  // Dispatch waits until the whole list has been read, which is what lets options stand after the
  // command. Names are compared exactly, case included, and a new command needs a line here as
  // well as one in kUsage.
  if (command == "chat") return chat(rest, o, io);
  if (command == "add") return add(rest, o, io);
  if (command == "page") return page(rest, o, io);
  if (command == "modify") return modify(rest, o, io);
  if (command == "send") return send_raw(rest, o, io);
  if (command == "list") return list(rest, o, io);
  if (command == "find") return find(rest, o, io);
  if (command == "export") return export_file(rest, io);
  if (command == "import") return import_file(rest, o, io);
  if (command == "merge") return merge(rest, io);
  if (command == "sync-setup") return setup(rest, io);
  if (command == "edit") return edit(rest, io);
  if (command == "backups") return backups(rest, o, io);
  if (command == "restore") return restore(rest, io);
  return usage_error(io, "unknown command " + command);
}

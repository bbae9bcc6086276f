/*
 * Turns a command line into the run of one command from a fixed table. It reads the arguments
 * twice: command_word finds the command's name, which may stand after options, and read_options
 * then checks the options against those that command declares. Help and version requests come back
 * through `early` and are answered without running anything. Usage errors end with kExitUsage
 * before the command starts.
 */
#include "tools/shelfctl/commands.h"

#include <algorithm>

#include "tools/shelfctl/cmd/all_commands.h"

namespace {
// The one table of commands, in the order `shelfctl --help` shows them.
const Command* const kCommands[] = {
    &kChatCommand,    &kAddCommand,    &kRmCommand,        &kMvCommand,     &kRetitleCommand,
    &kPageCommand,    &kModifyCommand, &kSendCommand,      &kListCommand,   &kFindCommand,
    &kExportCommand,  &kImportCommand, &kBackupsCommand,   &kRestoreCommand, &kEditCommand,
    &kSyncSetupCommand, &kSyncCommand, &kMergeCommand,     &kCheckCommand,  &kDedupeCommand,
};

constexpr std::string_view kUsageHead =
    "usage: shelfctl COMMAND [ARGUMENTS] [OPTIONS]\n"
    "\n"
    "Talks to the shelfd bookmarks server on 127.0.0.1:12345, and reads and\n"
    "changes the bookmarks file ~/.morvu/bm.txt.\n"
    "\n"
    "commands:\n";

// The exit statuses told here are those of the kExit constants in command_io.h; the two have to
// change together.
constexpr std::string_view kUsageTail =
    "\n"
    "Options stand before or after the command's words; \"--\" ends them.\n"
    "`shelfctl COMMAND --help` shows a command's own options and an example.\n"
    "  -h, --help        print this help, or a command's\n"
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
    "exit status: 0 done; 1 no server or another user's, connection reset,\n"
    "answer cut short or timed out, a file that could not be read or written,\n"
    "an import refused, nothing that matched, an address or title that more\n"
    "than one record has; 2 usage error, or a request the server would\n"
    "misread; 3 modify: the server refused the edit; add: the server could\n"
    "not save the bookmark.\n";

// Built from the table on each call, so a command added there shows up by itself. A summary may
// span several lines, as that of sync-setup does; only its last line feed is added here.
std::string overview() {
  std::string text(kUsageHead);
  for (const Command* c : kCommands) text += std::string(c->summary) + "\n";
  text += kUsageTail;
  return text;
}

const Command* command_named(std::string_view name) {
  for (const Command* c : kCommands)
    if (c->name == name) return c;
  return nullptr;
}

// A lone "-" is a word. "--" passes as an option here, so both callers test for it themselves.
bool is_option(const std::string& a) { return a.starts_with("-") && a != "-"; }

// Whether `--name` takes a value in any command: before the command's name
// is known, its value must not be taken for the name.
bool takes_value_somewhere(std::string_view name) {
  // Looks through every command, since which one is meant is still unknown. An option that takes a
  // value in one command and is a flag in another would therefore have the word after it skipped
  // for both when it stands before the name.
  return std::any_of(std::begin(kCommands), std::end(kCommands), [&](const Command* c) {
    return std::any_of(c->options.begin(), c->options.end(),
                       [&](const Option& o) { return o.name == name && !o.value.empty(); });
  });
}

// Where the command's name stands: the first word that is no option and no
// option's value; none when there is no such word.
std::optional<size_t> command_word(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The word after "--" is the name even if it starts with a dash; a "--" at the very end leaves
    // none.
    if (a == "--") return i + 1 < args.size() ? std::optional<size_t>(i + 1) : std::nullopt;
    if (!is_option(a)) return i;
    // Steps over the value as well: in "--remote URL sync-setup", index 0 is the option, 1 is
    // skipped and 2 is returned. "--remote=URL" carries its value along, so nothing more is
    // skipped.
    if (a.find('=') == std::string::npos && takes_value_somewhere(a)) ++i;
  }
  return std::nullopt;
}

enum class Early { NONE, HELP, VERSION };

// Reads the options of `command` (with --help and --version, which every
// command takes) into `out`; a usage error is reported and gives false.
// `skip` is the index of the command's own name.
bool read_options(const std::vector<std::string>& args, std::optional<size_t> skip, const Command* command,
                  Args& out, Early& early, CommandIo& io) {
  const std::string_view name = command ? command->name : "";
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // Skipped by position and not by text, so that in "find find" the second word still reaches
    // the command as an argument.
    if (skip && i == *skip) continue;
    const std::string& a = args[i];
    if (options_end || !is_option(a)) {
      out.words.push_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    // Returns at once, leaving the rest unread: "--help --bogus" prints the help, while "--bogus
    // --help" is a usage error because the unknown option comes first.
    if (a == "-h" || a == "--help") {
      early = Early::HELP;
      return true;
    }
    if (a == "--version") {
      early = Early::VERSION;
      return true;
    }
    const size_t eq = a.find('=');
    // Without "=", `eq` is npos and substr gives the whole argument.
    const std::string_view option = std::string_view(a).substr(0, eq);
    const Option* known = nullptr;
    if (command)
      for (const Option& o : command->options)
        if (o.name == option) known = &o;
    // Also the way out when no command was named: then no option but help and version is known.
    if (!known) {
      usage_error(io, name,
                  command ? std::string(name) + " takes no option " + std::string(option)
                          : "unknown option " + std::string(option));
      return false;
    }
    if (known->value.empty()) {
      if (eq != std::string::npos) {
        usage_error(io, name, std::string(option) + " takes no value");
        return false;
      }
      // The name is stored as a view into the command's own option table, not into the arguments.
      out.options.emplace_back(known->name, "");
    } else if (eq != std::string::npos) {
      // Split at the first "=" only: "--remote=a=b" gives the value "a=b", and "--remote=" gives
      // an empty one.
      out.options.emplace_back(known->name, a.substr(eq + 1));
    } else if (++i < args.size()) {
      // The next argument is taken as the value whatever it looks like, so in "--remote --help"
      // the value is "--help" and no help is printed.
      out.options.emplace_back(known->name, args[i]);
    } else {
      usage_error(io, name, std::string(option) + " needs " + std::string(known->value));
      return false;
    }
  }
  return true;
}
}  // namespace

int run_shelfctl(const std::vector<std::string>& args, ShelfEnv& env, CommandIo& io) {
  const std::optional<size_t> at = command_word(args);
  const Command* command = at ? command_named(args[*at]) : nullptr;
  // Checked before the options are read, so an unknown name is an error even when --help follows
  // it.
  if (at && !command) return usage_error(io, "", "unknown command " + args[*at]);
  Args parsed;
  Early early = Early::NONE;
  if (!read_options(args, at, command, parsed, early, io)) return kExitUsage;
  if (early == Early::VERSION) {
    // SHELFD_VERSION is joined to its neighbours as adjacent literals, so it has to be defined as
    // a string literal.
    io.out += "shelfctl " SHELFD_VERSION "\n";
    return kExitOk;
  }
  if (early == Early::HELP) {
    io.out += command ? std::string(command->help) : overview();
    return kExitOk;
  }
  // Only now, so that --help and --version work without a command.
  if (!command) return usage_error(io, "", "no command given");
  return command->run(parsed, env, io);
}

#pragma once
// One command of shelfctl: its name, its help, the options it takes and the
// function that runs it with the words and options of its command line, in
// the environment that main builds once for every command.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_ops.h"
#include "tools/shelfctl/command_io.h"
#include "tools/shelfctl/failure.h"

// What every command works with: the file system, the user's home, the
// server's port and the folder scratch files go in.
struct ShelfEnv {
  FileOps& fs;
  std::string home;
  uint16_t port;
  std::string temp_dir = "/tmp";  // main's is $TMPDIR's

  std::string morvu_dir() const { return home + "/.morvu"; }
  std::string bm_path() const { return home + "/.morvu/bm.txt"; }
};

// An option a command takes; `value` names its argument ("SECONDS"), empty
// for a flag. An option's value follows it as the next word or after "=".
struct Option {
  std::string_view name;
  std::string_view value;
};

// A command line as its command reads it: the words in order and the
// options in order, each with its value ("" for a flag).
struct Args {
  std::vector<std::string> words;
  std::vector<std::pair<std::string_view, std::string>> options;

  bool has(std::string_view name) const;
  // The last value given.
  std::optional<std::string> value(std::string_view name) const;
  // Every value given, in order.
  std::vector<std::string> values(std::string_view name) const;
};

struct Command {
  std::string_view name;
  std::string_view summary;  // one line in `shelfctl --help`
  std::string_view help;     // `shelfctl NAME --help`: synopsis, options, an example
  std::span<const Option> options;
  int (*run)(const Args& args, ShelfEnv& env, CommandIo& io);
};

// An option's value as a whole number from `low` to `high`, or none.
std::optional<int> number_in(std::string_view text, int low, int high);

// "shelfctl: TEXT" and the pointer to the command's help; kExitUsage.
int usage_error(CommandIo& io, std::string_view command, const std::string& text);

#pragma once
// Runs another program (git, the user's editor) to its end, with shelfctl's
// own standard input and error, and its standard output kept in `out` when
// one is given (and its standard error too, with `with_errors`).
#include <string>
#include <vector>

// What the program gets besides its arguments.
struct RunOptions {
  std::string* out = nullptr;
  bool with_errors = false;
  // "NAME=VALUE" set (or replaced) in the program's environment alone.
  std::vector<std::string> env = {};
  // The program makes its files and directories for the user alone (umask 077).
  bool owner_only = false;
};

// The exit status; -1 when the program could not be started or was killed.
// argv[0] is looked up in shelfctl's own PATH.
int run_command(const std::vector<std::string>& argv, const RunOptions& options);
int run_command(const std::vector<std::string>& argv, std::string* out = nullptr, bool with_errors = false);

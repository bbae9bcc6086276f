#pragma once
// Runs another program (git, the user's editor) to its end, with shelfctl's
// own standard input and error, and its standard output kept in `out` when
// one is given (and its standard error too, with `with_errors`).
#include <string>
#include <vector>

// The exit status; -1 when the program could not be started or was killed.
// argv[0] is looked up in PATH.
int run_command(const std::vector<std::string>& argv, std::string* out = nullptr, bool with_errors = false);

#pragma once
// Runs a program to its end for an end-to-end test and keeps what it wrote:
// shelfctl as a user types it, or a browser that prints a page's DOM.
#include <glib.h>

#include <string>
#include <vector>

namespace e2e {

struct ProgramResult {
  int status = -1;  // the exit status; -1 when it did not exit or did not start
  std::string out;
  std::string err;  // standard error, or why the program did not start
};

// argv[0] is looked up in PATH unless it holds a "/". HOME is set to `home`
// unless that is empty; `setup` runs in the child just before the exec,
// given `setup_data`.
ProgramResult run_program(const std::vector<std::string>& argv, const std::string& home = {},
                          GSpawnChildSetupFunc setup = nullptr, gpointer setup_data = nullptr);

}  // namespace e2e

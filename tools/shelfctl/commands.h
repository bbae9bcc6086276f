#pragma once
// shelfctl's command line: finds the command among the arguments (without
// the program name), reads the options that command takes and runs it in
// `env`, leaving what belongs on standard output and standard error in
// `io`. The result is the exit status.
#include <string>
#include <vector>

#include "tools/shelfctl/command.h"

int run_shelfctl(const std::vector<std::string>& args, ShelfEnv& env, CommandIo& io);

#pragma once
// Making a folder a git repository for bm.txt on several machines.
#include <string>

#include "tools/shelfctl/command_io.h"

// Makes `dir` a git repository (unless it is in one), and adds what is
// missing of the merge attribute of bm.txt, the driver's configuration and
// the ignored names; prints each thing it did or found done.
int sync_setup(const std::string& dir, CommandIo& io);

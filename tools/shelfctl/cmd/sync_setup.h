#pragma once
// Making a folder a git repository for bm.txt on several machines, and
// joining it to a remote that other machines share.
#include <string>

#include "platform/file_ops.h"
#include "tools/shelfctl/command_io.h"

// Refuses, changing nothing, unless `dir` is the user's own directory that
// no one else can write. Makes `dir` a git repository on branch main
// (unless it is one), adds what is missing of the merge attribute of
// bm.txt, the driver's configuration, pull.rebase=false and the ignored
// names, and commits them with bm.txt. With a `remote` URL: an empty remote
// gets the commit and is tracked; one with history of its own has its
// bm.txt merged with this one's, every bookmark of either kept, and gets
// the result. Prints each thing it did or found done.
int sync_setup(FileOps& fs, const std::string& dir, const std::string& remote, CommandIo& io);

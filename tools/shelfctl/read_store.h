#pragma once
// The bookmarks file read with the server's loader; a file that is not
// there yet holds no bookmarks. Lines the load skipped, or could not file
// under a section, are reported with their file and line number.
#include <optional>
#include <string>

#include "platform/file_ops.h"
#include "store/bm_store.h"
#include "tools/shelfctl/command_io.h"

// Whether the store just loaded holds every line of its file. When not,
// each line it lacks is reported in `io` as "shelfctl: FILE:LINE: ...".
bool holds_every_line(const BmStore& store, FileOps& fs, CommandIo& io);

// For a look only: the store, with any line it lacks reported, or none
// after reporting why the file could not be read. Never writes anything.
std::optional<BmStore> read_store(FileOps& fs, const std::string& bm_path, CommandIo& io);

#pragma once
// The bookmarks file read for a look only, with the server's loader; a file
// that is not there yet holds no bookmarks. Never writes anything.
#include <optional>
#include <string>

#include "store/bm_store.h"
#include "tools/shelfctl/command_io.h"

// The store, or none after reporting in `io` why the file could not be read.
std::optional<BmStore> read_store(const std::string& bm_path, CommandIo& io);

#pragma once
// Listing the bookmarks file, read with the server's own loader.
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "tools/shelfctl/command_io.h"

// Prints every bookmark, or those whose title or URL holds every word
// (ASCII letters in any case), as "section TAB title TAB url" lines or as a
// JSON array of {"section", "title", "url"} objects. With words, a listing
// of no bookmark exits with kExitFailed, as grep does.
int list_bookmarks(FileOps& fs, const std::string& bm_path, const std::vector<std::string>& words, bool json,
                   CommandIo& io);

#pragma once
// The bookmarks file as the records a merge works on, read with the
// server's own loader and written with the store's own writer, and the
// lines of a file that the loader would skip, for telling the user where.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/bm_store.h"
#include "tools/shelfctl/command_io.h"
#include "tools/shelfctl/merge/three_way_merge.h"

struct UnreadLine {
  size_t number;  // from 1
  std::string_view text;  // without its line feed
};

// The lines the loader skips and a save would lose: neither blank, nor a
// section line, nor a URL line with its space.
std::vector<UnreadLine> unreadable_lines(std::string_view text);

// Sections in list order with the URLs filed under each; a URL of no
// section is left out, as a save leaves it out.
Bookmarks bookmarks_of(const BmStore& store);
BmStore store_of(const Bookmarks& bookmarks);

// The whole file; none, reported in `io`, when it cannot be read. A missing
// file reads as empty when `missing_is_empty`.
std::optional<std::string> read_text(const std::string& path, bool missing_is_empty, CommandIo& io);
// The records of `text`, which is what `path` holds, as the server loads
// them; none when a line cannot be read ("PATH:LINE: ..." in `io`) or the
// load fails.
std::optional<Bookmarks> parse_bookmarks(const std::string& path, std::string_view text, CommandIo& io);
// "PATH:LINE: cannot read this line: TEXT\n"
std::string describe_unread(const std::string& path, const UnreadLine& line);

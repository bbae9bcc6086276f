#pragma once
// The bookmarks file as the records a merge works on, read with the
// store's own reader of its lines (store/bm_lines.h) and written with the
// store's own writer, and the lines a save would drop, for telling the user
// where.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_ops.h"
#include "store/bm_lines.h"
#include "store/bm_store.h"
#include "tools/shelfctl/command_io.h"
#include "tools/shelfctl/merge/three_way_merge.h"

using UnreadLine = DroppedLine;

// The lines a save would drop: those that cannot be read, and URL lines
// whose number names no section line.
std::vector<UnreadLine> unreadable_lines(std::string_view text);

// Sections in list order with the URLs filed under each; a URL of no
// section is left out, as a save leaves it out.
Bookmarks bookmarks_of(const BmStore& store);
BmStore store_of(const Bookmarks& bookmarks);

// The whole file; none, reported in `io`, when it cannot be read. A missing
// file reads as empty when `missing_is_empty`.
std::optional<std::string> read_text(FileOps& fs, const std::string& path, bool missing_is_empty, CommandIo& io);
// The records of `text`, which is what `path` holds; none when a save
// would drop a line of it ("PATH:LINE: ..." in `io`).
std::optional<BmStore> parse_records(const std::string& path, std::string_view text, CommandIo& io);
std::optional<Bookmarks> parse_bookmarks(const std::string& path, std::string_view text, CommandIo& io);
// The records of the file at `path`, read line by line, and once more
// whole only to name a line a save would drop: none, with why in `io`,
// when it is no regular file (nor a link to one), cannot be read, or has
// such a line.
std::optional<BmStore> read_records(FileOps& fs, const std::string& path, CommandIo& io);
std::optional<Bookmarks> read_bookmarks(FileOps& fs, const std::string& path, CommandIo& io);
// "PATH:LINE: cannot read this line: TEXT", or for a URL line of no
// section "PATH:LINE: this URL line's number names no section line: TEXT";
// bytes that are no printable text are shown as \xNN.
std::string describe_unread(const std::string& path, const UnreadLine& line);

#pragma once
// The commands that work on the bookmarks file itself rather than through
// the server: they read it with the server's own loader, and import saves
// it with the server's own saver, so both see the file exactly as the
// server does. Each leaves its output in `io` and returns the exit status.
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "tools/shelfctl/commands.h"
#include "tools/shelfctl/import_source.h"

// Prints every bookmark, or those whose title or URL holds every word
// (ASCII letters in any case), as "section TAB title TAB url" lines or as a
// JSON array of {"section", "title", "url"} objects. With words, a listing
// of no bookmark exits with kExitFailed, as grep does.
int list_bookmarks(const std::string& bm_path, const std::vector<std::string>& words, bool json, CommandIo& io);
// Writes the bookmark file to `file` (see write_output.h), or to io.out
// when `file` is empty.
int export_bookmarks(const std::string& bm_path, const std::string& file, CommandIo& io);
// Merges the bookmarks of the source (see import_source.h) into the
// bookmarks file and saves it with a backup of the previous generation; a
// source that is refused leaves the file as it was. When the bookmarks file
// changes while the import runs, it is read and merged again before the new
// generation takes its place.
int import_bookmarks(const std::string& bm_path, const ImportOptions& options, CommandIo& io,
                     FileOps& fs = posix_file_ops());
// Lists the daily backups, oldest first, then bm.txt.bak: name (the date,
// or "bak"), sections, URLs and bytes, separated by tabs, or as a JSON array
// of {"date", "sections", "urls", "bytes"} objects.
int list_backups(const std::string& bm_path, bool json, CommandIo& io, FileOps& fs = posix_file_ops());
// Puts back the daily backup of `which` ("YYYY-MM-DD") or, for "bak",
// bm.txt.bak, through the server's own save under the writers' lock: the
// file it replaces becomes bm.txt.bak. A backup with lines that cannot be
// read is refused.
int restore_backup(const std::string& bm_path, const std::string& which, CommandIo& io,
                   FileOps& fs = posix_file_ops());

#pragma once
// Keeping the bookmarks file in git on several machines: the merge driver
// git runs for bm.txt, the setup of a repository for it, and an editor
// session that merges what the server saved meanwhile. Each leaves its
// output in `io` and returns the exit status.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tools/shelfctl/commands.h"

// Merges the bookmarks files BASE, OURS and THEIRS three-way and replaces
// OURS with the result, atomically. kExitFailed, OURS untouched, when a line
// of any of them cannot be read (the file and line are named) or the
// result cannot be written.
int merge_files(const std::string& base, const std::string& ours, const std::string& theirs, CommandIo& io);

// Makes `dir` a git repository (unless it is in one), and adds what is
// missing of the merge attribute of bm.txt, the driver's configuration and
// the ignored names; prints each thing it did or found done.
int sync_setup(const std::string& dir, CommandIo& io);

// Where `shelfctl edit` asks the user what to do with a broken edit.
struct EditPrompt {
  bool interactive = false;
  // Shows `text` and returns the line typed; none at the end of input.
  std::function<std::optional<std::string>(std::string_view text)> ask;
};
// The prompt on the terminal, interactive when standard input is one.
EditPrompt terminal_prompt();

// $VISUAL, else $EDITOR, else vi.
std::string editor_from_environment();

// Opens a copy of the bookmarks file in `editor` (a shell command the copy's
// path is appended to) and saves what the user wrote, merged three-way with
// what the file became meanwhile. A copy with lines that cannot be read is
// shown with their numbers and, when interactive, edited again or dropped;
// an unchanged copy saves nothing.
int edit_bookmarks(const std::string& bm_path, const std::string& editor, const EditPrompt& prompt,
                   CommandIo& io);

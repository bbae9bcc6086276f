#pragma once
// An editor session on a copy of the bookmarks file, merged with what the
// server saved meanwhile.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_ops.h"
#include "tools/shelfctl/command_io.h"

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
// what the file became meanwhile, the edit's changes winning a clash. A copy
// with lines a save would lose (unreadable, or naming no section) is shown
// with their numbers and, when interactive, edited again or dropped; one
// whose removed or reordered section lines move lines the user did not
// touch into other sections shows those lines, and may also be saved
// anyway. Without a terminal either is refused; an unchanged copy saves
// nothing. The copy lies in a folder of its own in `temp_dir`.
int edit_bookmarks(const std::string& bm_path, const std::string& editor, const EditPrompt& prompt, CommandIo& io,
                   FileOps& fs, const std::string& temp_dir);

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

#include "platform/scratch_dir.h"
#include "platform/step_status.h"
#include "platform/whole_file.h"
#include "store/bm_file.h"
#include "store/writer_lock.h"
#include "tools/shelfctl/cmd/edit.h"
#include "tools/shelfctl/cmd/all_commands.h"
#include "tools/shelfctl/edit_check.h"
#include "tools/shelfctl/merge/bookmark_records.h"
#include "tools/shelfctl/run_command.h"

namespace {

// The one step that writes the bookmarks file: it reads the file as it is
// now and, if it is no longer what the edit started from, merges the edit
// into it with the copy's original as the base, then saves. Read, merge
// and save are one change: a writer that saves in between is lost unless
// the writers' lock is held from the read to the save.
int save_edit(const std::string& bm_path, const std::string& original, const std::optional<Bookmarks>& base,
              const Bookmarks& edited, CommandIo& io, FileOps& fs) {
  // From the read to the save no other writer may save: the server's add
  // waits, and then starts from the merged file.
  const WriterLock lock(fs, bm_path);
  if (!lock.held()) return command_failed(io, "cannot save " + bm_path, lock.status());
  const auto now = read_text(fs, bm_path, true, io);
  if (!now) return kExitFailed;
  Bookmarks result = edited;
  if (*now != original) {
    if (!base)
      return command_failed(io, bm_path + " changed while it was edited, and its old lines cannot be read to merge");
    const auto current = parse_bookmarks(bm_path, *now, io);
    if (!current) return command_failed(io, bm_path + " changed while it was edited and cannot be read now");
    // The edit is OURS: where both changed a record, the user's change is kept.
    MergeOutcome m = merge_bookmarks(*base, edited, *current);
    for (const std::string& line : m.conflicts) io.err += shelfctl_line("edit: " + line);
    result = std::move(m.merged);
    io.out += bm_path + " changed while it was edited; the edit is merged with those changes\n";
  }
  BmStore store = store_of(result);
  store.bm_path = bm_path;
  if (bm_save(store, lock, fs) != SAVE_OK) return command_failed(io, "cannot save " + bm_path);
  io.out += "saved " + bm_path + "\n";
  return kExitOk;
}

// What is wrong with the edit, and whether saving it anyway is offered:
// lines a save would lose are never saved; URL lines the user did not touch
// that now belong to another section may be, once the user has seen them.
struct Findings {
  std::string report;  // empty: nothing
  bool may_save = true;
};

Findings check(const std::string& original, const std::string& edited) {
  const std::string name = "bm.txt";
  Findings found;
  if (const std::vector<UnreadLine> lost = unreadable_lines(edited); !lost.empty()) {
    found.report = "a save would lose these lines:\n";
    for (const UnreadLine& line : lost) found.report += "  " + describe_unread(name, line) + "\n";
    found.may_save = false;
  }
  const std::vector<ShiftedLine> shifted = shifted_lines(original, edited);
  if (!shifted.empty()) {
    found.report += "section lines were removed or moved, so these lines now belong to another section:\n";
    for (const ShiftedLine& line : shifted) found.report += "  " + describe_shifted(name, line);
  }
  return found;
}
}  // namespace

EditPrompt terminal_prompt() {
  EditPrompt p;
  p.interactive = isatty(STDIN_FILENO) != 0;
  p.ask = [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer)) return std::optional<std::string>();
    return std::optional(answer);
  };
  return p;
}

std::string editor_from_environment() {
  for (const char* name : {"VISUAL", "EDITOR"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return "vi";
}

int edit_bookmarks(const std::string& bm_path, const std::string& editor, const EditPrompt& prompt, CommandIo& io,
                   FileOps& fs, const std::string& temp_dir) {
  BmStore probe;
  probe.bm_path = bm_path;
  // The server would convert an old HTML file at its next request; the
  // edit starts from what that request would load.
  if (bm_convert_old(probe, fs) != CONVERT_OK)
    return command_failed(io, "cannot convert the old bookmarks file next to " + bm_path);
  const auto original = read_text(fs, bm_path, true, io);
  if (!original) return kExitFailed;
  // Removed at the end unless it holds an edit that could not be saved.
  ScratchDir dir(fs, temp_dir, "shelfctl-edit");
  const std::string copy = dir.path() + "/bm.txt";
  StepStatus made = dir.status();
  if (made.ok()) made = write_whole_file(fs, copy, *original);
  if (!made.ok()) return command_failed(io, "cannot make a copy to edit:", made);
  // The base of a merge, should the file change while the editor is open;
  // a file with lines that cannot be read can still be mended here.
  CommandIo quiet;
  const std::optional<Bookmarks> base = parse_bookmarks(copy, *original, quiet);

  for (;;) {
    const int status = run_command({"/bin/sh", "-c", editor + " \"$1\"", "sh", copy});
    if (status != 0) return command_failed(io, "the editor (" + editor + ") failed; nothing saved");
    const auto edited = read_text(fs, copy, false, io);
    if (!edited) return kExitFailed;
    if (*edited == *original) {
      io.out += "no changes; nothing saved\n";
      return kExitOk;
    }
    const Findings found = check(*original, *edited);
    if (!found.report.empty()) {
      if (!prompt.interactive) return command_failed(io, found.report + "nothing saved");
      const auto answer = prompt.ask(found.report + (found.may_save
                                                         ? "Edit again (e), save anyway (s) or drop the changes (d)? [e] "
                                                         : "Edit again (e) or drop the changes (d)? [e] "));
      if (!answer || answer->starts_with('d') || answer->starts_with('D'))
        return command_failed(io, "changes dropped; nothing saved");
      const bool save_anyway = found.may_save && (answer->starts_with('s') || answer->starts_with('S'));
      if (!save_anyway) continue;
    }
    const auto records = parse_bookmarks(copy, *edited, io);
    if (!records) return kExitFailed;
    const int saved = save_edit(bm_path, *original, base, *records, io, fs);
    if (saved != kExitOk) {
      dir.keep();
      io.err += shelfctl_line("the edited copy is kept in " + copy);
    }
    return saved;
  }
}

namespace {
int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  if (!args.words.empty()) return usage_error(io, "edit", "edit takes no arguments");
  return edit_bookmarks(env.bm_path(), editor_from_environment(), terminal_prompt(), io, env.fs, env.temp_dir);
}
}  // namespace

extern const Command kEditCommand{
    "edit",
    "  edit              edit the bookmarks file in $VISUAL, $EDITOR or vi",
    "usage: shelfctl edit\n"
    "\n"
    "Opens a copy of the bookmarks file in $VISUAL, $EDITOR or vi, and saves\n"
    "it when it reads cleanly, merged with what the server saved meanwhile.\n"
    "A copy with lines that cannot be read is shown with their numbers, to be\n"
    "edited again or dropped.\n"
    "\n"
    "example:\n"
    "  EDITOR=nano shelfctl edit\n",
    {},
    run,
};

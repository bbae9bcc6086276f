/*
 * Moves bookmarks named by address into a section of the store that change_bookmarks hands over.
 * run checks the options and cleans the new title; move_bookmarks then resolves the addresses,
 * finds the section, and changes the bookmarks one by one, printing a line for each.
 */
#include "store/clean_text.h"
#include "tools/shelfctl/cmd/all_commands.h"
#include "tools/shelfctl/edit_session.h"
#include "tools/shelfctl/find_records.h"

namespace {
constexpr std::string_view kName = "mv";
constexpr Option kOptions[] = {{"--to", "TITLE"}, {"--all", ""}, {"--section", "TITLE"}};

int move_bookmarks(const Args& args, const std::string& to, BmStore& store, CommandIo& io) {
  const auto keys = bookmarks_named(store, {args.words, args.value("--section"), args.has("--all")}, io);
  if (!keys) return kExitFailed;
  // Comes after the addresses have resolved, because it may add the section to the store.
  const auto target = section_to_file_in(store, to, io);
  if (!target) return kExitFailed;
  for (const int key : *keys) {
    const BmUrl& u = *store.url_find(key);
    // A bookmark already in place is reported and skipped without failing, so the same move can be
    // repeated.
    if (u.section == *target) {
      io.out += std::string(u.url()) + " is in " + quoted(to) + " already\n";
      continue;
    }
    // Printed before the change, while u.section still holds the section the bookmark leaves.
    io.out += "moved " + std::string(u.url()) + " " + quoted(u.title()) + " from " + section_name(store, u.section) +
              " to " + quoted(to) + "\n";
    store.url_set_section(key, *target);
  }
  return kExitOk;
}

int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  const auto to = args.value("--to");
  if (args.words.empty() || !to) return usage_error(io, kName, "mv takes URLs and --to TITLE");
  // The edit passes on a single section title, so a second one is refused here.
  if (args.values("--section").size() > 1) return usage_error(io, kName, "mv takes at most one --section");
  const std::string title = clean_title(*to);
  // The edit writes to `said`, the CommandIo that change_bookmarks passes in, not to the outer io.
  return change_bookmarks(
      env, [&](BmStore& store, CommandIo& said) { return move_bookmarks(args, title, store, said); }, io);
}
}  // namespace

extern const Command kMvCommand{
    kName,
    "  mv URL... --to TITLE\n"
    "                    move bookmarks into a section, made when missing",
    "usage: shelfctl mv URL... --to TITLE [--all] [--section TITLE]\n"
    "\n"
    "Moves the bookmark of each address into the section TITLE, which is\n"
    "made at the end when there is none, and prints a line for each. An\n"
    "address that more than one bookmark has is refused, and its copies are\n"
    "listed, unless --all or --section picks them. When a URL names nothing,\n"
    "nothing is moved and the exit status is 1.\n"
    "\n"
    "options:\n"
    "  --to TITLE        the section to move to\n"
    "  --all             move every bookmark of each address\n"
    "  --section TITLE   only bookmarks now in the section TITLE\n"
    "\n"
    "example:\n"
    "  shelfctl mv https://example.org/ https://example.net/ --to Reading\n",
    kOptions,
    run,
};

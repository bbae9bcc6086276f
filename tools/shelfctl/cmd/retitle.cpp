/*
 * Gives a new title to a section or to the bookmarks of one address. run tells the two forms apart
 * by the options and the number of words, cleans the new title and passes the matching edit to
 * change_bookmarks. Each edit first resolves its name to keys and fails before any title is set
 * when that does not work.
 */
#include "store/clean_text.h"
#include "tools/shelfctl/cmd/all_commands.h"
#include "tools/shelfctl/edit_session.h"
#include "tools/shelfctl/find_records.h"

namespace {
constexpr std::string_view kName = "retitle";
constexpr Option kOptions[] = {{"--section", "TITLE"}, {"--all", ""}};

int retitle_section(const std::string& old_title, const std::string& title, BmStore& store, CommandIo& io) {
  const auto key = section_titled(store, old_title, io);
  if (!key) return kExitFailed;
  store.section_set_title(*key, title);
  io.out += "retitled the section " + quoted(old_title) + " as " + quoted(title) + "\n";
  return kExitOk;
}

int retitle_bookmarks(const Args& args, const std::string& title, BmStore& store, CommandIo& io) {
  // Only the first word is an address; the second is the new title.
  const auto keys = bookmarks_named(store, {{args.words[0]}, args.value("--section"), args.has("--all")}, io);
  if (!keys) return kExitFailed;
  for (const int key : *keys) {
    const BmUrl& u = *store.url_find(key);
    // Printed before the title is set, as u refers to the record in the store and must still show
    // the old title.
    io.out += "retitled " + std::string(u.url()) + " in " + section_name(store, u.section) + " from " +
              quoted(u.title()) + " to " + quoted(title) + "\n";
    store.url_set_title(key, title);
  }
  return kExitOk;
}

int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  const auto section = args.value("--section");
  // "--section News Daily" leaves one word, so the section News is retitled. "URL TITLE --section
  // News" leaves two, so the option only narrows the address. With --all and one word neither form
  // fits, and the usage error below answers.
  if (section && args.words.size() == 1 && !args.has("--all")) {
    // Only the new title is cleaned; the old one is looked up as typed.
    const std::string title = clean_title(args.words[0]);
    return change_bookmarks(
        env, [&](BmStore& store, CommandIo& said) { return retitle_section(*section, title, store, said); }, io);
  }
  if (args.words.size() != 2 || args.values("--section").size() > 1)
    return usage_error(io, kName, "retitle takes a URL and its new title, or --section OLD NEW");
  const std::string title = clean_title(args.words[1]);
  return change_bookmarks(
      env, [&](BmStore& store, CommandIo& said) { return retitle_bookmarks(args, title, store, said); }, io);
}
}  // namespace

extern const Command kRetitleCommand{
    kName,
    "  retitle URL NEW-TITLE\n"
    "  retitle --section OLD NEW\n"
    "                    give a bookmark or a section a new title",
    "usage: shelfctl retitle URL NEW-TITLE [--all] [--section TITLE]\n"
    "       shelfctl retitle --section OLD NEW\n"
    "\n"
    "Gives the bookmark of URL, or the section titled OLD, a new title, and\n"
    "prints a line for each change. An address that more than one bookmark\n"
    "has is refused, and its copies are listed, unless --all or --section\n"
    "picks them; so is a title that more than one section has. When nothing\n"
    "matches, nothing changes and the exit status is 1.\n"
    "\n"
    "options:\n"
    "  --all             retitle every bookmark of the address\n"
    "  --section TITLE   with a URL: only its bookmark in the section TITLE;\n"
    "                    without: the section to retitle\n"
    "\n"
    "example:\n"
    "  shelfctl retitle https://example.org/ 'Example, the domain'\n"
    "  shelfctl retitle --section News Daily\n",
    kOptions,
    run,
};

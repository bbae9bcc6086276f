/*
 * Removes bookmarks by address, or whole sections by title, from the store that change_bookmarks
 * hands over. run picks the form: without words each --section names a section to remove, with
 * words a single --section narrows the addresses. Both edits resolve all their names to keys
 * before the first deletion, so a name that fails leaves the store as it was.
 */
#include "tools/shelfctl/cmd/all_commands.h"
#include "tools/shelfctl/edit_session.h"
#include "tools/shelfctl/find_records.h"

namespace {
constexpr std::string_view kName = "rm";
constexpr Option kOptions[] = {{"--all", ""}, {"--section", "TITLE"}};

std::string bookmark_line(const BmStore& store, const BmUrl& u) {
  return std::string(u.url()) + " " + quoted(u.title()) + " from " + section_name(store, u.section);
}

int remove_sections(const std::vector<std::string>& titles, BmStore& store, CommandIo& io) {
  std::vector<int> keys;
  for (const std::string& title : titles) {
    const auto key = section_titled(store, title, io);
    if (!key) return kExitFailed;
    // A title given twice puts its key in the list twice, since nothing is deleted until the next
    // loop.
    keys.push_back(*key);
  }
  for (const int key : keys) {
    const BmSection* s = store.section_find(key);
    if (s == nullptr) continue;  // named twice
    size_t urls = 0;
    // Counted before the section is deleted, while its bookmarks can still be found by its key.
    // Each match adds 1, so three bookmarks print "its 3 bookmarks" and one prints "its 1
    // bookmark".
    store.for_each_url([&](const BmUrl& u) { urls += u.section == key; });
    io.out += "removed the section " + quoted(s->title) + " and its " + std::to_string(urls) +
              (urls == 1 ? " bookmark\n" : " bookmarks\n");
    store.section_delete(key);
  }
  return kExitOk;
}

int remove_bookmarks(const Args& args, BmStore& store, CommandIo& io) {
  const auto keys = bookmarks_named(store, {args.words, args.value("--section"), args.has("--all")}, io);
  if (!keys) return kExitFailed;
  for (const int key : *keys) {
    // The line is built first, from the record that url_delete then takes away. The dereference
    // needs each key to be in the store and to come only once.
    io.out += "removed " + bookmark_line(store, *store.url_find(key)) + "\n";
    store.url_delete(key);
  }
  return kExitOk;
}

int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  const std::vector<std::string> sections = args.values("--section");
  if (args.words.empty()) {
    if (sections.empty()) return usage_error(io, kName, "rm takes URLs, or --section TITLE to remove a section");
    // --all chooses among the copies of an address, so with sections it is refused rather than
    // ignored.
    if (args.has("--all")) return usage_error(io, kName, "--all takes URLs");
    return change_bookmarks(env, [&](BmStore& store, CommandIo& said) { return remove_sections(sections, store, said); },
                            io);
  }
  if (sections.size() > 1) return usage_error(io, kName, "rm URL... takes at most one --section");
  return change_bookmarks(env, [&](BmStore& store, CommandIo& said) { return remove_bookmarks(args, store, said); },
                          io);
}
}  // namespace

extern const Command kRmCommand{
    kName,
    "  rm URL...         remove the bookmark of each address (--all: every copy)\n"
    "  rm --section TITLE [--section TITLE]...\n"
    "                    remove sections and their bookmarks",
    "usage: shelfctl rm URL... [--all] [--section TITLE]\n"
    "       shelfctl rm --section TITLE [--section TITLE]...\n"
    "\n"
    "Removes the bookmark of each address, or, without URLs, each section\n"
    "named and every bookmark in it, and prints a line for each. An address\n"
    "that more than one bookmark has is refused, and its copies are listed,\n"
    "unless --all or --section picks them. When a URL or title names nothing,\n"
    "nothing is removed and the exit status is 1. No server is needed; a\n"
    "running one shows the change at its next request.\n"
    "\n"
    "options:\n"
    "  --all             remove every bookmark of each address\n"
    "  --section TITLE   only bookmarks in the section TITLE; without URLs,\n"
    "                    remove that section (may be given more than once)\n"
    "\n"
    "example:\n"
    "  shelfctl rm https://example.org/ --section News\n",
    kOptions,
    run,
};

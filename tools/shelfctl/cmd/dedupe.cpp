/*
 * Drops bookmarks that repeat an address already seen, comparing them by normal_address.
 * find_duplicates only works out a plan, with the keys to delete, the titles to hand over and the
 * text to print, and leaves the store untouched. A dry run prints that plan from a store it has
 * just read; the real run makes the plan again inside change_bookmarks, on the store it is about
 * to change, and carries it out there.
 */
#include <unordered_map>

#include "tools/shelfctl/cmd/all_commands.h"
#include "tools/shelfctl/health/same_address.h"
#include "tools/shelfctl/edit_session.h"
#include "tools/shelfctl/read_store.h"

namespace {
constexpr std::string_view kName = "dedupe";
constexpr Option kOptions[] = {{"--dry-run", ""}};

// What a dedupe of one store does: the copies that go, in file order, and
// the titles the kept copies take from them.
struct Duplicates {
  std::vector<int> drop;
  std::vector<std::pair<int, std::string>> titles;
  std::string listing;
};

std::string section_of(const BmStore& store, const BmUrl& u) {
  const BmSection* s = store.section_find(u.section);
  return s ? s->title : "";
}

// The first copy in file order is kept; when it has no title, it takes the
// longest of the others'.
Duplicates find_duplicates(const BmStore& store) {
  Duplicates d;
  struct Kept {
    int key;
    std::string url;
    bool untitled;
    std::string title;  // the longest of the others', for an untitled one
  };
  // Maps a normalized address to an index in kept. An index stays right when the vector grows and
  // moves its elements, where a pointer would not.
  std::unordered_map<std::string, size_t> first;
  std::vector<Kept> kept;
  store.for_each_url([&](const BmUrl& u) {
    if (!store.section_find(u.section)) return;  // filed under no section: shown nowhere, left alone
    // kept.size() is the index the push_back below will give a new entry; for a known address
    // try_emplace changes nothing and returns the earlier index.
    const auto [it, fresh] = first.try_emplace(normal_address(u.url()), kept.size());
    if (fresh) {
      kept.push_back({u.key, std::string(u.url()), u.title().empty(), ""});
      return;
    }
    Kept& k = kept[it->second];
    // Strictly longer, so the earlier title wins a tie: of "Soup", "Soup recipes" and "Other
    // recipe", the second stays, as the third also has 12 bytes.
    if (k.untitled && u.title().size() > k.title.size()) k.title = u.title();
    d.drop.push_back(u.key);
    d.listing += "  " + section_of(store, u) + "\t" + std::string(u.title()) + "\t" + std::string(u.url()) + "\n";
  });
  // Titles are settled only after the walk, since a later copy may still bring a longer one.
  for (const Kept& k : kept)
    if (!k.title.empty()) {
      d.titles.emplace_back(k.key, k.title);
      d.listing += "  (" + k.url + " keeps the title \"" + k.title + "\")\n";
    }
  return d;
}

std::string heading(const Duplicates& d) {
  return std::to_string(d.drop.size()) + (d.drop.size() == 1 ? " duplicate goes" : " duplicates go") + ":\n";
}

int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  if (!args.words.empty()) return usage_error(io, kName, "dedupe takes no arguments");
  const std::string path = env.bm_path();
  if (args.has("--dry-run")) {
    const auto store = read_store(env.fs, path, io);
    if (!store) return kExitFailed;
    const Duplicates d = find_duplicates(*store);
    io.out += d.drop.empty() ? "no duplicates; nothing to do\n"
                             : heading(d) + d.listing + "dry run: nothing changed\n";
    return kExitOk;
  }
  return change_bookmarks(
      env,
      [&](BmStore& store, CommandIo& said) {
        const Duplicates d = find_duplicates(store);
        // A key to be titled belongs to a kept copy and is never in drop. The titles and the
        // listing are copies, so the deletions do not affect them.
        for (const auto& [key, title] : d.titles) store.url_set_title(key, title);
        for (int key : d.drop) store.url_delete(key);
        said.out += d.drop.empty() ? "no duplicates; nothing to do\n" : heading(d) + d.listing + "saved " + path + "\n";
        return kExitOk;
      },
      io);
}
}  // namespace

extern const Command kDedupeCommand{
    kName,
    "  dedupe            keep one bookmark of each address",
    "usage: shelfctl dedupe [--dry-run]\n"
    "\n"
    "Finds bookmarks of the same address and keeps the first of each in the\n"
    "file's order; when it has no title, it takes the longest title of the\n"
    "others. Addresses are the same when they are equal with the scheme and\n"
    "the host in lower case, a default port left out and an empty path\n"
    "written \"/\"; the fragment counts. Lists what goes (section, title,\n"
    "address, separated by tabs), then saves ~/.morvu/bm.txt.\n"
    "\n"
    "options:\n"
    "  --dry-run         only list what would go\n"
    "\n"
    "example:\n"
    "  shelfctl dedupe --dry-run\n",
    kOptions,
    run,
};

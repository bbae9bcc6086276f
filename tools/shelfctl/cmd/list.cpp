/*
 * Filters the bookmarks of a loaded store by words and prints the matches as tab-separated lines
 * or as a JSON array. list_bookmarks loads the store, folds a copy of the words once, then walks
 * the sections in index order and hands each match to one of two formatters, which append to
 * io.out. The list command passes no words, so it prints the whole store.
 */
#include <string_view>

#include "tools/shelfctl/cmd/list.h"
#include "tools/shelfctl/cmd/all_commands.h"
#include "tools/shelfctl/formats/json_text.h"
#include "tools/shelfctl/read_store.h"

namespace {
// Bytes outside A to Z pass unchanged, so accented letters match only in the same case.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `word` already folded.
bool holds(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  // An empty word matches at i = 0 even in an empty text, since 0 + 0 <= 0 lets the loop run once.
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    size_t j = 0;
    while (j < word.size() && fold(text[i + j]) == word[j]) ++j;
    if (j == word.size()) return true;
  }
  return false;
}

// The words may be spread over both fields: "news" can be in the title and "org" in the URL. With
// no words the loop never runs and the bookmark matches.
bool matches(const BmUrl& u, const std::vector<std::string>& words) {
  for (const std::string& w : words)
    if (!holds(u.title(), w) && !holds(u.url(), w)) return false;
  return true;
}

// A tab inside a field would shift the columns after it.
void append_field(std::string& out, std::string_view text) {
  for (char c : text) out += c == '\t' ? ' ' : c;
}

void append_line(std::string& out, std::string_view section, const BmUrl& u) {
  append_field(out, section);
  out += '\t';
  append_field(out, u.title());
  out += '\t';
  append_field(out, u.url());
  out += '\n';
}

// The comma goes in front of each object but the first, so the last one needs no special case
// while streaming.
void append_json(std::string& out, bool first, std::string_view section, const BmUrl& u) {
  out += first ? "  {" : ",\n  {";
  append_json_field(out, "section", section);
  append_json_field(out, "title", u.title());
  append_json_field(out, "url", u.url());
  out += '}';
}
}  // namespace

int list_bookmarks(FileOps& fs, const std::string& bm_path, const std::vector<std::string>& words, bool json,
                   CommandIo& io) {
  const auto store = read_store(fs, bm_path, io);
  if (!store) return kExitFailed;
  std::vector<std::string> folded = words;
  for (std::string& w : folded)
    for (char& c : w) c = fold(c);

  // Each bookmark goes out as it is written: a million need not be held
  // twice, once in the store and once as text.
  std::string& out = io.out;
  if (json) out += "[\n";
  bool first = true;
  // Built once, before the loop; urls_of takes the section's index in sections().
  const SectionGroups groups(*store);
  for (size_t i = 0; i < store->sections().size(); ++i) {
    const std::string& section = store->sections()[i].title;
    for (const BmUrl* u : groups.urls_of(i)) {
      if (!matches(*u, folded)) continue;
      if (json)
        append_json(out, first, section, *u);
      else
        append_line(out, section, *u);
      // Cleared by a match alone, so it later also tells whether anything was printed.
      first = false;
      io.pass_on();
    }
  }
  // With no match the array is "[\n]\n"; otherwise a newline first ends the line of the last
  // object.
  if (json) out += first ? "]\n" : "\n]\n";
  return words.empty() || !first ? kExitOk : kExitFailed;
}

namespace {
constexpr Option kOptions[] = {{"--json", ""}};

int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  if (!args.words.empty()) return usage_error(io, "list", "list takes no arguments (find WORDS... picks bookmarks)");
  return list_bookmarks(env.fs, env.bm_path(), {}, args.has("--json"), io);
}
}  // namespace

extern const Command kListCommand{
    "list",
    "  list              print every bookmark: section, title and URL",
    "usage: shelfctl list [--json]\n"
    "\n"
    "Prints every bookmark of ~/.morvu/bm.txt: section, title and URL,\n"
    "separated by tabs, one bookmark a line. No server is needed.\n"
    "\n"
    "options:\n"
    "  --json            print a JSON array of objects with the keys section,\n"
    "                    title and url\n"
    "\n"
    "example:\n"
    "  shelfctl list | cut -f3\n",
    kOptions,
    run,
};

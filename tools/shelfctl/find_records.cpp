/*
 * Turns the titles and addresses a user gives into record keys. Each lookup goes through all the
 * sections or bookmarks instead of stopping at the first match, so that duplicates are noticed.
 * Titles must match exactly, while addresses pass through clean_url first. A failure is written to
 * io.err and comes back as nullopt; the exit status is left to the caller.
 */
#include "tools/shelfctl/find_records.h"

#include <algorithm>
#include <unordered_map>

#include "store/clean_text.h"
#include "tools/shelfctl/failure.h"

namespace {
std::vector<int> sections_titled(const BmStore& store, std::string_view title) {
  std::vector<int> keys;
  for (const BmSection& s : store.sections())
    if (s.title == title) keys.push_back(s.key);
  return keys;
}

// An empty list is not ambiguous and is not reported here, so callers must check for it before
// taking keys[0].
bool ambiguous(const std::vector<int>& keys, std::string_view title, CommandIo& io) {
  if (keys.size() < 2) return false;
  command_failed(io, std::to_string(keys.size()) + " sections are titled " + quoted(title) +
                         "; retitle one of them first (shelfctl edit)");
  return true;
}
}  // namespace

std::string quoted(std::string_view text) {
  std::string q = "\"";
  q += text;
  q += '"';
  return q;
}

std::string section_name(const BmStore& store, int key) {
  const BmSection* s = store.section_find(key);
  return s ? quoted(s->title) : "no section";
}

std::optional<int> section_titled(const BmStore& store, std::string_view title, CommandIo& io) {
  const std::vector<int> keys = sections_titled(store, title);
  if (ambiguous(keys, title, io)) return std::nullopt;
  if (keys.empty()) {
    command_failed(io, "no section is titled " + quoted(title));
    return std::nullopt;
  }
  return keys[0];
}

std::optional<int> section_to_file_in(BmStore& store, std::string_view title, CommandIo& io) {
  const std::vector<int> keys = sections_titled(store, title);
  if (ambiguous(keys, title, io)) return std::nullopt;
  if (!keys.empty()) return keys[0];
  if (!store.section_add(title)) {
    command_failed(io, "no section can be added");
    return std::nullopt;
  }
  io.out += "made the section " + quoted(title) + " at the end\n";
  // Relies on section_add having put the new section last.
  return store.sections().back().key;
}

std::optional<std::vector<int>> bookmarks_named(const BmStore& store, const UrlChoice& choice, CommandIo& io) {
  std::optional<int> section;
  if (choice.section) {
    section = section_titled(store, *choice.section, io);
    if (!section) return std::nullopt;
  }
  std::vector<std::string> wanted;
  for (const std::string& u : choice.urls) wanted.push_back(clean_url(u));
  std::unordered_map<std::string_view, std::vector<const BmUrl*>> found;
  // The map's keys are views into the strings of `wanted`, which must not change from here on.
  // Making the entries first lets the scan skip addresses nobody asked for.
  for (const std::string& u : wanted) found[u];
  store.for_each_url([&](const BmUrl& u) {
    // Copies filed elsewhere are not counted, so an address held once in each of two sections is
    // not ambiguous when one is chosen.
    if (section && u.section != *section) return;
    if (const auto it = found.find(u.url()); it != found.end()) it->second.push_back(&u);
  });
  bool ok = true;
  std::vector<int> keys;
  for (const std::string& u : wanted) {
    const std::vector<const BmUrl*>& copies = found[u];
    if (copies.empty()) {
      command_failed(io, "no bookmark has the address " + u +
                             (section ? " in the section " + section_name(store, *section) : ""));
      // The loop goes on after a failure, so one run reports every address that needs mending.
      ok = false;
    } else if (copies.size() > 1 && !choice.all) {
      command_failed(io, std::to_string(copies.size()) + " bookmarks have the address " + u +
                             "; name the section with --section, or take every copy with --all:");
      for (const BmUrl* c : copies) io.err += "  " + section_name(store, c->section) + "\t" + quoted(c->title()) + "\n";
      ok = false;
    }
    // An address given twice, or two that clean to the same one, adds each key once, at its first
    // place: a, b, a gives the keys of a, then b.
    for (const BmUrl* c : copies)
      if (std::find(keys.begin(), keys.end(), c->key) == keys.end()) keys.push_back(c->key);
  }
  if (!ok) return std::nullopt;
  return keys;
}

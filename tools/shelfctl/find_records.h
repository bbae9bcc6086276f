#pragma once
// The records of the store as a user names them on the command line: a
// bookmark by its address, a section by its title, never by a key that the
// next load may give to another record. What names nothing, or more than
// one record where one is meant, is reported in `io` and gives none.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/bm_store.h"
#include "tools/shelfctl/command_io.h"

// The key of the one section titled `title`: none, reported, when no
// section is, or more than one is.
std::optional<int> section_titled(const BmStore& store, std::string_view title, CommandIo& io);

// The key of the section titled `title`, made at the end (said in io.out)
// when there is none; none, reported, when more than one is.
std::optional<int> section_to_file_in(BmStore& store, std::string_view title, CommandIo& io);

// Which bookmarks a command means by the addresses it was given.
struct UrlChoice {
  std::vector<std::string> urls;
  std::optional<std::string> section;  // only those filed in the section of this title
  bool all = false;                    // every copy of an address, not only one
};

// The keys of the bookmarks chosen, in the order named, or none when the
// section title names no section or more than one, or an address names no
// bookmark, or more than one without `all`: each copy is then listed with
// its section and title.
std::optional<std::vector<int>> bookmarks_named(const BmStore& store, const UrlChoice& choice, CommandIo& io);

// "TEXT" in double quotes, for a title in a message.
std::string quoted(std::string_view text);
// The title of the section under `key`, quoted, or "no section".
std::string section_name(const BmStore& store, int key);

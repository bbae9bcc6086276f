#pragma once
// The lines of a bookmarks file as the loader reads them, for telling the
// user where a line is that a save would lose: one it cannot read, or a URL
// line whose number names no section line.
#include <string>
#include <string_view>
#include <vector>

#include "tools/shelfctl/merge/bookmark_records.h"

struct FileLine {
  enum Kind { OTHER, SECTION, URL };
  Kind kind;
  size_t number;          // from 1
  std::string_view text;  // without its line feed
  // SECTION: the title; URL: what follows the number ("URL TITLE").
  std::string_view rest;
  int section = 0;  // URL: the number after its "s"
};

// The section and URL lines in file order; the others are left out.
std::vector<FileLine> section_and_url_lines(std::string_view text);

// The URL lines whose number names no section line (sections count from 0;
// with no section line at all, 0 names the section a save makes).
std::vector<UnreadLine> lines_of_no_section(std::string_view text);

// Every line a save would lose, in file order, each
// "BEFORE_EACH PATH:LINE: ...\n"; empty when there is none.
std::string describe_lost_lines(const std::string& path, std::string_view text, std::string_view before_each);

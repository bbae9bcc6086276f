#pragma once
// What a hand edit of the bookmarks file means beyond the lines it changed:
// a URL line names its section by the section line's place, so removing or
// reordering section lines moves URL lines the user did not touch into
// other sections.
#include <string>
#include <string_view>
#include <vector>

struct ShiftedLine {
  size_t number;  // in the edited text, from 1
  std::string_view text;
  std::string_view was_in, now_in;  // the sections' titles
};

// The URL lines of `edited` that stand in `original` as they are, but whose
// number names another section than it did there. A section line retitled
// in its place moves nothing; a line that names no section now is not one
// of these: it is one of the lines a save drops (store/bm_lines.h).
std::vector<ShiftedLine> shifted_lines(std::string_view original, std::string_view edited);

// "PATH:LINE: TEXT: was in "OLD", now in "NEW"\n"
std::string describe_shifted(const std::string& path, const ShiftedLine& line);

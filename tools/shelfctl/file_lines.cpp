/*
 * Splits the text into section and URL lines, finds the URL lines whose number has no section, and
 * merges those with the unreadable lines into one report. A section is known only by its place
 * among the section lines, so a URL's number can be judged only once the whole text is read. The
 * views in each FileLine point into the caller's text, which must outlive them.
 */
#include "tools/shelfctl/file_lines.h"

#include <algorithm>
#include <climits>

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Read as the loader reads it: strtol's base 10, held at the int range.
int number_after_s(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && is_space(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long value = 0;
  // Capping at 2^32 after each digit keeps a long number from overflowing yet stays beyond int, so
  // "99999999999" ends as INT_MAX. With no digits the result is 0.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) value = std::min(value * 10 + (s[i] - '0'), 1LL << 32);
  value = negative ? -value : value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

std::string describe_no_section(const std::string& path, const UnreadLine& line) {
  return path + ":" + std::to_string(line.number) + ": this line names no section: " + std::string(line.text) + "\n";
}
}  // namespace

std::vector<FileLine> section_and_url_lines(std::string_view text) {
  std::vector<FileLine> lines;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  for (size_t number = 1; !text.empty(); ++number) {
    const size_t lf = text.find('\n');
    const std::string_view line = text.substr(0, lf);
    // The line feed goes with its line, so a text that ends in one gives no empty last line.
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (line.starts_with(":s")) {
      const size_t space = line.find(' ', 2);
      lines.push_back({FileLine::SECTION, number, line, space == std::string_view::npos ? "" : line.substr(space + 1)});
    } else if (const size_t space = line.find(' '); line.starts_with('s') && space != std::string_view::npos) {
      lines.push_back({FileLine::URL, number, line, line.substr(space + 1), number_after_s(line.substr(1))});
    }
  }
  return lines;
}

std::vector<UnreadLine> lines_of_no_section(std::string_view text) {
  const std::vector<FileLine> lines = section_and_url_lines(text);
  const auto sections = static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [](const FileLine& l) { return l.kind == FileLine::SECTION; }));
  std::vector<UnreadLine> lost;
  // With two section lines, s0 and s1 are kept while s2 and s-1 are lost.
  for (const FileLine& l : lines)
    if (l.kind == FileLine::URL && (l.section < 0 || l.section >= std::max(sections, 1)))
      lost.push_back({l.number, l.text});
  return lost;
}

std::string describe_lost_lines(const std::string& path, std::string_view text, std::string_view before_each) {
  std::vector<std::pair<UnreadLine, bool>> lost;  // with whether it names no section
  for (const UnreadLine& l : unreadable_lines(text)) lost.push_back({l, false});
  for (const UnreadLine& l : lines_of_no_section(text)) lost.push_back({l, true});
  std::sort(lost.begin(), lost.end(), [](const auto& a, const auto& b) { return a.first.number < b.first.number; });
  std::string out;
  for (const auto& [line, no_section] : lost) {
    out += before_each;
    out += no_section ? describe_no_section(path, line) : describe_unread(path, line);
  }
  return out;
}

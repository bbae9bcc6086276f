/*
 * Splits bookmarks text into lines, sorts each by its opening characters, and either fills a store
 * or lists the lines a save would drop. Both uses share parse_bm_line and names_a_section, which
 * keeps their verdicts alike. BmReader takes lines one at a time, but whether a section number is
 * valid depends on the count of section lines, so that verdict waits for finish(), which must
 * follow the last take().
 */
#include "store/bm_lines.h"

#include <algorithm>
#include <climits>

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The section number after the "s", read as strtol does in base 10, with a
// value outside the int range held at its limit.
int section_number(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && is_space(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    value = value * 10 + (s[i] - '0');
    // Capping one past INT_MAX keeps the next multiplication from overflowing and still lets a
    // negated value reach INT_MIN: "99999999999" gives 2147483647, "-99999999999" gives
    // -2147483648. Without digits the value stays 0.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

// The title runs to the line feed, which only the last line may lack.
std::string_view up_to_lf(std::string_view s) { return s.ends_with('\n') ? s.substr(0, s.size() - 1) : s; }

bool blank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), is_space);
}

// Whether a URL line's number names a section, with `sections` section lines.
bool names_a_section(int section, size_t sections) {
  return section >= 0 && static_cast<size_t>(section) < std::max<size_t>(sections, 1);
}

// Calls f(number, line with its line feed) for each line of `text`, the
// byte-order mark left out.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  for (size_t number = 1; !text.empty(); ++number) {
    const size_t lf = text.find('\n');
    const size_t len = lf == std::string_view::npos ? text.size() : lf + 1;
    f(number, text.substr(0, len));
    text.remove_prefix(len);
  }
}
}  // namespace

BmLine parse_bm_line(std::string_view line) {
  BmLine out;
  if (line.starts_with('s')) {
    const size_t first = line.find(' ');
    // Without its first space the line holds no URL to take.
    if (first == std::string_view::npos) return out;
    const std::string_view rest = up_to_lf(line.substr(first + 1));
    const size_t second = rest.find(' ');
    out.kind = LineKind::url;
    out.section = section_number(line.substr(1));
    out.url = rest.substr(0, second);
    if (second != std::string_view::npos) out.title = rest.substr(second + 1);
    return out;
  }
  if (line.starts_with(":s")) {
    out.kind = LineKind::section;
    if (const size_t space = line.find(' ', 2); space != std::string_view::npos)
      out.title = up_to_lf(line.substr(space + 1));
    return out;
  }
  if (blank(line)) out.kind = LineKind::blank;
  return out;
}

void BmReader::take(std::string_view line) {
  if (++line_ == 1 && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  const BmLine l = parse_bm_line(line);
  switch (l.kind) {
    case LineKind::url:
      store_.url_add(l.section, l.url, l.title);
      if (l.section < 0) {
        if (first_negative_ == 0) first_negative_ = line_;
      } else if (rises_.empty() || l.section > rises_.back().section) {
        // Only a strictly larger number is kept: sections 0, 2, 1, 5 leave 0, 2, 5. The first
        // number past the end exceeds all valid ones before it, so it is always among those kept.
        rises_.push_back({line_, l.section});
      }
      break;
    case LineKind::section:
      store_.section_add(l.title);
      ++section_lines_;
      break;
    case LineKind::unreadable:
      if (first_unreadable_ == 0) first_unreadable_ = line_;
      [[fallthrough]];
    case LineKind::blank:
      if (skipped_ != nullptr) skipped_(line);
      break;
  }
}

void BmReader::finish() {
  size_t orphan = first_negative_;
  for (const Rise& r : rises_) {
    if (names_a_section(r.section, section_lines_)) continue;
    if (orphan == 0 || r.line < orphan) orphan = r.line;
    break;
  }
  LostLine& first = store_.first_unread;
  first = {};
  if (first_unreadable_ != 0) first = {first_unreadable_, LineFault::unreadable};
  if (orphan != 0 && (first.number == 0 || orphan < first.number)) first = {orphan, LineFault::no_section};
  store_.unread_lines = first.number != 0;
}

void read_bm_text(std::string_view text, BmStore& store) {
  BmReader reader(store);
  for_each_line(text, [&](size_t, std::string_view line) { reader.take(line); });
  reader.finish();
}

// Counts sections in a first pass, because a URL line may precede the section line it names. The
// returned views point into `text`, which must outlive them.
std::vector<DroppedLine> dropped_lines(std::string_view text) {
  size_t sections = 0;
  for_each_line(text, [&](size_t, std::string_view line) {
    if (parse_bm_line(line).kind == LineKind::section) ++sections;
  });
  std::vector<DroppedLine> dropped;
  for_each_line(text, [&](size_t number, std::string_view line) {
    const BmLine l = parse_bm_line(line);
    if (l.kind == LineKind::unreadable)
      dropped.push_back({number, LineFault::unreadable, up_to_lf(line)});
    else if (l.kind == LineKind::url && !names_a_section(l.section, sections))
      dropped.push_back({number, LineFault::no_section, up_to_lf(line)});
  });
  return dropped;
}

/*
 * Finds the URL lines that an edit left as they were but that now belong to another section. A URL
 * line names its section by position, so removing, adding or moving a section line changes what
 * the untouched URL lines below it mean. Both texts are parsed, their sections paired by title,
 * and each unchanged URL line is then judged by what became of the section at its number.
 */
#include "tools/shelfctl/edit_check.h"

#include <cstdint>
#include <deque>
#include <unordered_map>

#include "store/bm_lines.h"

namespace {
constexpr size_t kNone = SIZE_MAX;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct UrlLine {
  size_t number;          // from 1
  std::string_view text;  // without its line feed
  int section;
};

// The views point into the text given to parse, which must outlive this.
struct Parsed {
  std::vector<std::string_view> sections;  // titles, in file order
  std::vector<UrlLine> urls;
};

Parsed parse(std::string_view text) {
  Parsed p;
  // The mark would otherwise be part of the first line and could keep it from being recognised.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // Every line is counted, blank or not, so the number is the one an editor shows.
  for (size_t number = 1; !text.empty(); ++number) {
    const size_t lf = text.find('\n');
    const std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    const BmLine l = parse_bm_line(line);
    if (l.kind == LineKind::section) p.sections.push_back(l.title);
    if (l.kind == LineKind::url) p.urls.push_back({number, line, l.section});
  }
  return p;
}

// Each edited section line paired with the original one of its title, the
// n-th of a title with the n-th: what the user kept, wherever it went.
std::vector<size_t> pair_sections(const Parsed& original, const Parsed& edited) {
  // Original indexes wait in file order under their title and are used up one by one: with two
  // originals titled "A", a third "A" in the edit finds none and stays kNone.
  std::unordered_map<std::string_view, std::deque<size_t>> by_title;
  for (size_t i = 0; i < original.sections.size(); ++i) by_title[original.sections[i]].push_back(i);
  std::vector<size_t> from(edited.sections.size(), kNone);
  for (size_t j = 0; j < edited.sections.size(); ++j) {
    auto it = by_title.find(edited.sections[j]);
    if (it == by_title.end() || it->second.empty()) continue;
    from[j] = it->second.front();
    it->second.pop_front();
  }
  return from;
}
}  // namespace

std::vector<ShiftedLine> shifted_lines(std::string_view original_text, std::string_view edited_text) {
  const Parsed original = parse(original_text), edited = parse(edited_text);
  const std::vector<size_t> from = pair_sections(original, edited);
  std::vector<bool> kept(original.sections.size(), false);
  for (const size_t i : from)
    if (i != kNone) kept[i] = true;
  // Counting copies handles duplicates: if the original holds a line twice, two copies in the edit
  // are examined and a third is taken as new.
  std::unordered_map<std::string_view, size_t> untouched;  // a line's text: how many of it the original holds
  for (const UrlLine& l : original.urls) ++untouched[l.text];

  std::vector<ShiftedLine> shifted;
  for (const UrlLine& l : edited.urls) {
    const auto it = untouched.find(l.text);
    if (it == untouched.end() || it->second == 0) continue;
    --it->second;
    const auto k = static_cast<size_t>(l.section);
    // A section number that is negative or lies past the end of either list has no title to
    // compare, so the line is passed over.
    if (l.section < 0 || k >= original.sections.size() || k >= edited.sections.size()) continue;
    // Kept where it stood, or retitled in its place.
    if (from[k] == k || (from[k] == kNone && !kept[k])) continue;
    // With sections A, B, C and A deleted, the edit has B, C: a line with section 0 finds from[0]
    // = 1 and is reported as moved from A to B. If A is only retitled X, from[0] is kNone and A is
    // not kept, so nothing is reported. If X is inserted above A, A is kept elsewhere and the line
    // is reported.
    shifted.push_back({l.number, l.text, original.sections[k], edited.sections[k]});
  }
  return shifted;
}

std::string describe_shifted(const std::string& path, const ShiftedLine& line) {
  std::string text = path + ":" + std::to_string(line.number) + ": ";
  text += line.text;
  text += ": was in \"";
  text += line.was_in;
  text += "\", now in \"";
  text += line.now_in;
  text += "\"\n";
  return text;
}

/*
 * Cuts quoted attribute values out of a tag and doubles quotes in text that goes out. tag_attr and
 * read_tag_attrs end the text at its first NUL and look a name up, value_at finds where the value
 * starts and stops, and reduce_pairs undoes the doubling.
 */
#include "protocol/tag_codec.h"

#include <cstring>

namespace {
bool is_quote(char c) { return c == '\'' || c == '"'; }

// Every doubled quote, of either kind, becomes one.
std::string reduce_pairs(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    out += v[i];
    // Skipping the second of a pair keeps it from starting another: three equal quotes in a row
    // give two, and so do four.
    if (is_quote(v[i]) && i + 1 < v.size() && v[i + 1] == v[i]) ++i;
  }
  return out;
}

// The value of the attribute whose name starts at `at` (npos: absent).
std::optional<std::string> value_at(std::string_view work, size_t at) {
  if (at == std::string_view::npos) return std::nullopt;
  const size_t eq = work.find('=', at);
  if (eq == std::string_view::npos) return std::nullopt;
  const size_t open = work.find_first_of(kQuoteChars, eq);
  if (open == std::string_view::npos) return std::nullopt;
  const char delim = work[open];
  size_t pos = open + 1;
  for (;;) {
    const size_t close = work.find(delim, pos);
    if (close == std::string_view::npos) return std::nullopt;
    // A doubled delimiter belongs to the value, so the search goes on behind it: in msg='it''s'
    // the pair after "it" is passed over, the quote after "s" closes, and the value is "it's".
    if (close + 1 < work.size() && work[close + 1] == delim) {
      pos = close + 2;
      continue;
    }
    return reduce_pairs(work.substr(open + 1, close - open - 1));
  }
}
}  // namespace

std::optional<std::string> tag_attr(const char* text, int count, const char* name) {
  if (text == nullptr || name == nullptr || count <= 0) return std::nullopt;
  // strnlen stops at `count`, so text without a NUL is not read past it.
  const std::string_view work(text, strnlen(text, static_cast<size_t>(count)));
  return value_at(work, work.find(name));
}

TagAttrs read_tag_attrs(std::string_view text) {
  const std::string_view work = text.substr(0, text.find('\0'));
  TagAttrs tag;
  tag.has_end = work.find('>') != std::string_view::npos;
  tag.cmd = value_at(work, work.find("cmd"));
  tag.msg = value_at(work, work.find("msg"));
  tag.url = value_at(work, work.find("url"));
  tag.title = value_at(work, work.find("title"));
  return tag;
}

std::optional<std::string> quote_double(std::string_view text, std::string_view set) {
  if (text.find_first_of(set) == std::string_view::npos) return std::nullopt;
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    out += c;
    if (set.find(c) != std::string_view::npos) out += c;
  }
  return out;
}

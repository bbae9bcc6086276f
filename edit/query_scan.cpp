/*
 * Finds fields in a request URL by searching for a fixed text and testing what surrounds it.
 * scan_matches turns its rule into a RuleShape and calls next_match until the URL is used up;
 * next_match passes each occurrence to test_candidate. The values that named_field and cut_value
 * return are views into the URL, still encoded.
 */
#include "edit/query_scan.h"

#include <climits>

namespace {

struct RuleShape {
  std::string_view candidate;
  bool needs_lead;  // "&" or "?" must stand before the candidate
  bool needs_digit;
  bool needs_equals;
};

// The title rules take their lead from "&" or "?", so "?s3=x" is a section title field, while the
// mark rules hold the "&" in their text and miss it.
constexpr RuleShape shape_of(ScanRule rule) {
  switch (rule) {
    case SECTION_MARK: return {"&s", false, false, true};
    case URL_MARK: return {"&url", false, false, true};
    case SECTION_REF: return {"&s", false, true, false};
    case URL_REF: return {"&url", false, true, false};
    case SECTION_TITLE_FIELD: return {"s", true, true, true};
    case URL_TITLE_FIELD: return {"title", true, true, true};
  }
  return {"&s", false, false, true};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Tests the candidate found at `at`; on success fills `m`.
bool test_candidate(std::string_view url, size_t at, const RuleShape& r, ScanMatch& m) {
  if (r.needs_lead && (at == 0 || (url[at - 1] != '&' && url[at - 1] != '?'))) return false;
  size_t p = at + r.candidate.size();
  const size_t digits_start = p;
  long long key = 0;  // saturates just above INT_MAX, as strtol's overflow does
  while (p < url.size() && is_digit(url[p])) {
    // Digits past INT_MAX are still stepped over, so that p ends on the character after the
    // number, but key stops growing and cannot overflow long long.
    if (key <= INT_MAX) key = key * 10 + (url[p] - '0');
    ++p;
  }
  if (r.needs_digit && p == digits_start) return false;
  if (r.needs_equals) {
    // This also turns away longer names: in "&section=1" an "e" follows "&s", not "=".
    if (p >= url.size() || url[p] != '=') return false;
    // When "=" is the last character this equals url.size(), and cut_value then gives an empty
    // value.
    m.value_start = p + 1;
  } else {
    m.value_start = std::string_view::npos;
  }
  m.key = key > INT_MAX ? INT_MAX : static_cast<int>(key);
  return true;
}

// Finds the next match at or after `pos`; `pos` moves one past the first
// character of every candidate examined, so each occurrence is seen once.
bool next_match(std::string_view url, size_t& pos, const RuleShape& r, ScanMatch& m) {
  while (pos < url.size()) {
    const size_t at = url.find(r.candidate, pos);
    if (at == std::string_view::npos) {
      pos = url.size();
      return false;
    }
    pos = at + 1;
    if (test_candidate(url, at, r, m)) return true;
  }
  return false;
}

}  // namespace

std::vector<ScanMatch> scan_matches(std::string_view url, size_t from, ScanRule rule) {
  const RuleShape r = shape_of(rule);
  std::vector<ScanMatch> out;
  ScanMatch m{};
  // A start of npos, from a URL without "?", fails the loop test at once and gives no matches.
  size_t pos = from;
  while (next_match(url, pos, r, m)) out.push_back(m);
  return out;
}

std::optional<std::string_view> named_field(std::string_view url, std::string_view field) {
  const size_t at = url.find(field);
  if (at == std::string_view::npos) return std::nullopt;
  return cut_value(url, at + field.size());
}

std::string_view cut_value(std::string_view url, size_t value_start) {
  if (value_start >= url.size()) return {};
  const size_t end = url.find('&', value_start);
  return url.substr(value_start, end == std::string_view::npos ? std::string_view::npos
                                                               : end - value_start);
}

#pragma once
// Reading a "vyr:/bm/modify?" request URL without splitting it into fields:
// each rule searches for a fixed text and tests the characters around every
// occurrence. Also form_decode.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum ScanRule {
  SECTION_MARK,         // "&s", digits (maybe none), "="
  URL_MARK,             // "&url", digits (maybe none), "="
  SECTION_REF,          // "&s" and a digit
  URL_REF,              // "&url" and a digit
  SECTION_TITLE_FIELD,  // "&" or "?" before "s", digits, "="
  URL_TITLE_FIELD,      // "&" or "?" before "title", digits, "="
};

struct ScanMatch {
  int key;             // the digits read as strtol does; too large gives INT_MAX
  size_t value_start;  // index after the field's "=", or npos where no "=" is required
};

// Every match of `rule` in `url` from index `from` on, left to right.
std::vector<ScanMatch> scan_matches(std::string_view url, size_t from, ScanRule rule);

// The value of the first occurrence of `field` ("&title=" or "&url=") in
// `url`, cut at the next "&"; none when `field` does not occur.
std::optional<std::string_view> named_field(std::string_view url, std::string_view field);

// The value starting at `value_start`, up to the next "&" or the end.
std::string_view cut_value(std::string_view url, size_t value_start);

// Decodes a form-encoded value in place, in one pass: "+" is a space, "%0D%0A"
// (any case) a line feed, "%XY" one byte. A decoded NUL ends the value. A "%"
// with fewer than two characters left is kept as it stands; a "%" followed by
// two characters that are not both hex digits becomes one "?".
void form_decode(std::string& value);

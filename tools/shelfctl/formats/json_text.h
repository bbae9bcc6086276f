#pragma once
// JSON text written for a script, one field at a time, whatever bytes the
// bookmarks hold: titles come from arbitrary pages and need not be UTF-8.
// Also where a text stops being UTF-8, for a file that must be.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Appends `text` as a JSON string, quotes included: the quote, the
// backslash and the control characters escaped, and each stretch of bytes
// that is no UTF-8 (the most of a sequence that could still have become
// one) written as one U+FFFD, so that the output is JSON whatever came in.
void append_json_string(std::string& out, std::string_view text);

// `"key":` and its value, after a comma unless `out` ends with the brace
// that opens the object.
void append_json_field(std::string& out, std::string_view key, std::string_view text);
void append_json_field(std::string& out, std::string_view key, uint64_t number);

// The offset of the first byte of `text` that is no part of valid UTF-8;
// text.size() when all of it is valid.
size_t first_invalid_utf8(std::string_view text);

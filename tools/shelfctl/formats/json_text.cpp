/*
 * The string writer and the search for invalid bytes both rest on sequence_at(), so they agree on
 * what counts as UTF-8. The writer copies plain ASCII in runs and handles other bytes one sequence
 * or escape at a time. The field functions put the key, and a comma where one is due, before the
 * value; the braces are the caller's to write.
 */
#include "tools/shelfctl/formats/json_text.h"

namespace {
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 sequence at `at` when it is valid; otherwise
// zero, with `bad` the bytes of the stretch that is no UTF-8.
size_t sequence_at(std::string_view text, size_t at, size_t& bad) {
  // Past the end this gives 0, which is no continuation byte, so a sequence cut off by the end of
  // the text fails like any other.
  const auto byte = [&](size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0; };
  const unsigned char lead = byte(0);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    // A stray continuation byte, C0, C1, or F5 and above can begin nothing, so it is a stretch of
    // its own.
    bad = 1;
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    const unsigned char c = byte(i);
    if (i == 1 ? c < low || c > high : !continuation(c)) {
      // The byte that broke the sequence is not counted and is looked at afresh: E2 82 41 gives
      // bad = 2, hence one U+FFFD and then "A".
      bad = i;
      return 0;
    }
  }
  return length;
}

bool plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }
}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  while (i < text.size()) {
    size_t run = i;
    while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      size_t bad = 0;
      const size_t length = sequence_at(text, i, bad);
      if (length) {
        out.append(text.data() + i, length);
        i += length;
      } else {
        out += "\xEF\xBF\xBD";
        i += bad;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out += '"';
}

namespace {
void append_key(std::string& out, std::string_view key) {
  // A finished string value ends in its quote, so a "{" within a text is not taken for the opening
  // brace.
  if (!out.empty() && out.back() != '{') out += ',';
  append_json_string(out, key);
  out += ':';
}
}  // namespace

void append_json_field(std::string& out, std::string_view key, std::string_view text) {
  append_key(out, key);
  append_json_string(out, text);
}

void append_json_field(std::string& out, std::string_view key, uint64_t number) {
  append_key(out, key);
  out += std::to_string(number);
}

size_t first_invalid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t bad = 0;
    const size_t length = sequence_at(text, i, bad);
    // The offset is that of the sequence's first byte, not of the one that broke it: 41 E2 41
    // gives 1.
    if (!length) return i;
    i += length;
  }
  return text.size();
}

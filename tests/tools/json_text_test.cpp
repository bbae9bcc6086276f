// JSON strings written from any bytes, and where a text stops being UTF-8.
#include "tools/shelfctl/formats/json_text.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonText, EscapesWhatJsonRequiresAndReplacesWhatIsNoUtf8) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;  // between the quotes
    // The index of the first byte that is part of no valid character, or the input's length when
    // all of it is valid: 27 for the URL, but 1 for "a\xe2\x82", where the cut sequence starts.
    size_t first_invalid;
  };
  const std::string kBad = "\xef\xbf\xbd";
  // A sequence that begins well and is cut short becomes one replacement character, while bytes
  // that can form no character are replaced one by one: \xe2\x82 gives one, \xc0\xaf gives two.
  const Case cases[] = {
      {"plain", "https://a.example/?q=1&r=/x", "https://a.example/?q=1&r=/x", 27},
      {"quote and backslash", "say \"hi\" \\o/", "say \\\"hi\\\" \\\\o/", 12},
      {"controls", std::string("\b\f\n\r\t\x01\x1f\x7f", 8), "\\b\\f\\n\\r\\t\\u0001\\u001f\x7f", 8},
      {"a nul", std::string("a\0b", 3), "a\\u0000b", 3},
      {"two, three and four bytes", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", 11},
      {"a stray byte", "a\xff" "b", "a" + kBad + "b", 1},
      {"a sequence cut short", "a\xe2\x82", "a" + kBad, 1},
      {"a sequence cut short before ASCII", "\xe2\x82z", kBad + "z", 0},
      {"overlong", "\xc0\xaf", kBad + kBad, 0},
      {"a surrogate", "\xed\xa0\x80", kBad + kBad + kBad, 0},
      {"past U+10FFFF", "\xf4\x90\x80\x80", kBad + kBad + kBad + kBad, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    append_json_string(out, c.in);
    EXPECT_EQ(out, "\"" + c.out + "\"");
    EXPECT_EQ(first_invalid_utf8(c.in), c.first_invalid);
  }
}

TEST(JsonText, FieldsAreSeparatedByCommasInsideTheirObject) {
  // The caller writes the braces, so whether a comma is due must follow from what the string
  // already holds: none after "{", one after a field.
  std::string out = "[{";
  append_json_field(out, "name", "a\"b");
  append_json_field(out, "count", uint64_t{18446744073709551615u});
  out += "},{";
  append_json_field(out, "x", "");
  out += "}]";
  EXPECT_EQ(out, R"([{"name":"a\"b","count":18446744073709551615},{"x":""}])");
}

}  // namespace

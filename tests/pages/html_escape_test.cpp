// Escaping searches long texts in blocks; a special character must be found
// wherever it stands, in a block, across a block's end or in the tail.
#include <gtest/gtest.h>

#include <string>

#include "pages/html_text.h"

namespace {
std::string escaped_byte_by_byte(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

TEST(HtmlEscape, SpecialCharacterAtEveryPositionOfLongTexts) {
  for (size_t len = 1; len <= 50; ++len)
    for (size_t at = 0; at < len; ++at)
      for (char special : std::string("&<>\"'")) {
        std::string text(len, 'a');
        text[at] = special;
        EXPECT_EQ(html_escape(text), escaped_byte_by_byte(text)) << "length " << len << ", at " << at;
      }
}

TEST(HtmlEscape, RunsOfSpecialsAndHighBytesAcrossBlocks) {
  const std::string text =
      "https://x.example/a?b=1&c=2&d=3 \x80\xff<tag attr=\"v\">it's & more</tag> and a long clean tail here";
  EXPECT_EQ(html_escape(text), escaped_byte_by_byte(text));
  std::string all(40, '&');
  EXPECT_EQ(html_escape(all), escaped_byte_by_byte(all));
  std::string out = "kept:";
  append_html_escaped(out, text);
  EXPECT_EQ(out, "kept:" + escaped_byte_by_byte(text));
}
// Writing stores whole blocks, so the room it was given is checked byte for
// byte: a text of any length, clean, all special or mixed, ends inside it.
TEST(HtmlEscape, WritesStayInsideTheRoomGiven) {
  constexpr size_t kGuard = 64;
  for (size_t len = 0; len <= 70; ++len)
    for (const char* kind : {"clean", "special", "mixed"}) {
      std::string text(len, 'a');
      for (size_t i = 0; i < len; ++i)
        if (kind[0] == 's' || (kind[0] == 'm' && i % 7 == 3)) text[i] = "&<>\"'"[i % 5];
      std::string room(html_escaped_bound(len) + kGuard, 'Z');
      const char* end = put_html_escaped(room.data(), text);
      EXPECT_EQ(std::string(const_cast<const char*>(room.data()), end), escaped_byte_by_byte(text)) << kind << " " << len;
      EXPECT_EQ(room.substr(html_escaped_bound(len)), std::string(kGuard, 'Z')) << kind << " " << len;
    }
}
}  // namespace

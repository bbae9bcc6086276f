/*
 * Checks reading attribute values out of a tag and doubling the quotes of a value so that it can
 * stand in one. One table drives both the single-name reader and the reader of all names, which
 * must agree row by row. The last test joins the two directions: what is doubled on writing must
 * read back unchanged.
 */
#include "protocol/tag_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {
using namespace std::string_literals;

// The text is a std::string so that a row can hold a NUL. In the expected value, nullopt means no
// value was found, which differs from an empty one.
struct AttrCase {
  const char* what;
  std::string text;
  const char* name;
  std::optional<std::string> expected;
  int count = -1;  // -1: the whole text
};

// The name counts where it is first followed by "=", even inside another value. In the title row
// that is "?title=y": the next quote is the one closing the url, so the value runs from there to
// the quote opening the real title, giving " title=". The counts cut one text at exact places: 16
// ends just before "msg", 23 just before the closing quote, 24 just after it.
TEST(TagAttr, Cases) {
  const AttrCase cases[] = {
      {"plain", "<vyr cmd='chat' msg='Hello'>", "msg", "Hello"},
      {"double quotes delimit too", "<vyr cmd=\"chat\" msg=\"Hello\">", "msg", "Hello"},
      {"name first met inside the cmd value", "<vyr cmd='open_url' url='x'>", "url", "x"},
      {"doubled delimiter stays in the value", "<vyr msg='it''s'>", "msg", "it's"},
      {"doubled double quotes", "<vyr msg=\"say \"\"hi\"\"\">", "msg", "say \"hi\""},
      {"both kinds reduced whatever the delimiter", "<vyr msg='a\"\"b'>", "msg", "a\"b"},
      {"four quotes become two", "<vyr msg='a''''b'>", "msg", "a''b"},
      {"three quotes become two", "<vyr msg=\"a'''b\">", "msg", "a''b"},
      {"empty value is a value", "<vyr cmd='chat' msg=''>", "msg", ""},
      {"missing attribute", "<vyr cmd='chat'>", "msg", std::nullopt},
      {"no closing delimiter", "<vyr msg='abc>", "msg", std::nullopt},
      {"no = after the name", "<vyr msg>", "msg", std::nullopt},
      {"no quote after the =", "<vyr msg=abc>", "msg", std::nullopt},
      {"names are case-sensitive", "<vyr MSG='x'>", "msg", std::nullopt},
      {"unquoted cmd takes the next quoted value", "<vyr cmd=chat msg='Hello'>", "cmd", "Hello"},
      {"the quote may lie far after the =", "<vyr msg= x \"y\">", "msg", "y"},
      {"title= inside the url value",
       "<vyr cmd='add_bookmark' url='http://h/?title=y' title='T'>", "title", " title="},
      {"first occurrence wins over a second tag", "<vyr cmd='chat' msg='a'><vyr msg='b'>", "msg", "a"},
      {"attribute after a NUL", "<vyr cmd='chat'\0 msg='x'>"s, "msg", std::nullopt},
      {"attribute beyond count", "<vyr cmd='chat' msg='x'>", "msg", std::nullopt, 16},
      {"closing quote beyond count", "<vyr cmd='chat' msg='xy'>", "msg", std::nullopt, 23},
      {"count exactly up to the closing quote", "<vyr cmd='chat' msg='xy'>", "msg", "xy", 24},
      {"zero count", "<vyr msg='x'>", "msg", std::nullopt, 0},
  };
  for (const AttrCase& c : cases) {
    // size() also counts bytes after an embedded NUL, so in the NUL row it is the reader that must
    // stop there, not the count.
    const int count = c.count >= 0 ? c.count : static_cast<int>(c.text.size());
    EXPECT_EQ(tag_attr(c.text.c_str(), count, c.name), c.expected) << c.what;
    // Read together with the others, each name is read the same way.
    const TagAttrs tag = read_tag_attrs(std::string_view(c.text).substr(0, static_cast<size_t>(count)));
    const std::string_view name = c.name;
    // Any name other than the first three is compared with the title, so a row for a new attribute
    // needs its own branch here.
    const auto& read = name == "cmd" ? tag.cmd : name == "msg" ? tag.msg : name == "url" ? tag.url : tag.title;
    EXPECT_EQ(read, c.expected) << c.what;
  }
}

TEST(ReadTagAttrs, ReadsEveryNameAndTheEnd) {
  const TagAttrs t = read_tag_attrs("<vyr cmd='add_bookmark' url='http://h/?title=y' title='T''s'>");
  EXPECT_TRUE(t.has_end);
  EXPECT_EQ(t.cmd, "add_bookmark");
  EXPECT_EQ(t.msg, std::nullopt);
  EXPECT_EQ(t.url, "http://h/?title=y");
  EXPECT_EQ(t.title, " title=");
  // A ">" after a NUL, or beyond the text, does not end the tag.
  EXPECT_FALSE(read_tag_attrs("<vyr cmd='chat'\0>"s).has_end);
  // The tag has 16 characters, so a view of 15 leaves out just the ">".
  EXPECT_FALSE(read_tag_attrs(std::string_view("<vyr cmd='chat'>", 15)).has_end);
  EXPECT_FALSE(read_tag_attrs("").has_end);
}

TEST(QuoteDouble, DoublesEveryCharacterOfTheSet) {
  // nullopt says there was nothing to double, so the caller goes on using its own text; an empty
  // text gives the same answer.
  EXPECT_EQ(quote_double("Added bookmark!", kQuoteChars), std::nullopt);
  EXPECT_EQ(quote_double("", kQuoteChars), std::nullopt);
  EXPECT_EQ(quote_double("it's", kQuoteChars), "it''s");
  EXPECT_EQ(quote_double("'\"'", kQuoteChars), "''\"\"''");
  // Only characters in the given set are doubled: here the double quote stays single.
  EXPECT_EQ(quote_double("a\"b'c", "'"), "a\"b''c");
}

TEST(QuoteDouble, RoundTripsThroughTagAttr) {
  for (const char* v : {"it's", "\"\"", "'''", "a'\"b", "x"}) {
    // value_or covers "x", which has nothing to double. For three single quotes the tag holds six
    // between its delimiters, and reading halves them to three again.
    const std::string tag = "<vyr msg='" + quote_double(v, kQuoteChars).value_or(v) + "'>";
    EXPECT_EQ(tag_attr(tag.c_str(), static_cast<int>(tag.size()), "msg"), v) << tag;
  }
}

}  // namespace

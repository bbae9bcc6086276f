// Taking the server's answers apart, whole and cut short.
#include "tools/shelfctl/client/answer.h"

#include <gtest/gtest.h>

namespace {

// The length counts the closing bracket but nothing after it; nullopt means that no bracket closes
// the tag.
TEST(TagLength, EndsAtTheFirstBracketOutsideAValue) {
  struct Case {
    std::string_view text;
    std::optional<size_t> length;
  };
  // In the second case the bracket inside the value would give 38, the real end gives 41. A
  // doubled quote does not end its value, so the bracket after it's is passed over too.
  const Case cases[] = {
      {"<vyr cmd='chat' msg='Hi browser'>", 33},
      {"<vyr cmd='send_status_message' msg='a>b'>rest", 41},
      {"<vyr cmd='x' msg='it''s>'>", 26},
      {"<vyr cmd='x' msg=\"say \"\"hi>\"\"\">", 31},
      {"<vyr cmd='x' msg='open>", std::nullopt},
      {"<vyr cmd='x'", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tag_length(c.text), c.length);
  }
}

// Both kinds of doubled quote come out single, even the double ones inside a value held in single
// quotes.
TEST(ParseAnswer, StatusMessageWithDoubledQuotes) {
  const Answer a = parse_answer("<vyr cmd='send_status_message' msg='it''s \"\"ok\"\" > fine'>");
  ASSERT_TRUE(a.fault.empty()) << a.fault;
  ASSERT_EQ(a.tags.size(), 1u);
  EXPECT_FALSE(a.is_page);
  EXPECT_EQ(answer_attr(a.tags[0], "msg"), "it's \"ok\" > fine");
}

// The links in the HTML are not taken for tags, so one tag is expected, and the HTML must match to
// its last newline.
TEST(ParseAnswer, PageIsItsTagThenHtmlAfterTheHeader) {
  const std::string html = "<html><body><a href='x'>X</a>\n</body></html>\n";
  const Answer a = parse_answer("<vyr cmd='start_send_page' url='vyr:/bm/'>Content-type: text/html\n\n" + html);
  ASSERT_TRUE(a.fault.empty()) << a.fault;
  EXPECT_TRUE(a.is_page);
  ASSERT_EQ(a.tags.size(), 1u);
  EXPECT_EQ(answer_attr(a.tags[0], "url"), "vyr:/bm/");
  EXPECT_EQ(a.html, html);
}

// By the quote rule of tag_length the third quote would open a value that never closes, so the
// header has to mark the end here.
TEST(ParseAnswer, PageTagEndsAtItsHeaderWhateverItsUrlHolds) {
  // A page's URL may go out with a lone quote in it.
  const Answer a = parse_answer("<vyr cmd='start_send_page' url='it's'>Content-type: text/html\n\n<html>");
  ASSERT_TRUE(a.fault.empty()) << a.fault;
  EXPECT_TRUE(a.is_page);
  EXPECT_EQ(a.tags[0], "<vyr cmd='start_send_page' url='it's'>");
  EXPECT_EQ(a.html, "<html>");
}

// No fault is reported for empty input; a caller has to look at the tags to see that nothing came.
TEST(ParseAnswer, EmptyAnswerIsWholeAndHoldsNothing) {
  const Answer a = parse_answer("");
  EXPECT_TRUE(a.fault.empty());
  EXPECT_TRUE(a.tags.empty());
  EXPECT_FALSE(a.is_page);
}

TEST(ParseAnswer, TwoTagsInARow) {
  const Answer a = parse_answer("<vyr cmd='chat' msg='Hi browser'><vyr cmd='chat' msg='Ok, send it'>");
  ASSERT_TRUE(a.fault.empty()) << a.fault;
  ASSERT_EQ(a.tags.size(), 2u);
  EXPECT_EQ(answer_attr(a.tags[1], "msg"), "Ok, send it");
}

TEST(ParseAnswer, AnswersCutShort) {
  struct Case {
    std::string_view received;
    std::string_view fault;
  };
  // A page tag that is whole still needs its complete header. A cut inside a value and one after
  // it give the same fault, and a whole first tag does not excuse a cut second one.
  const Case cases[] = {
      {"<vyr cmd='start_send_page' url='vyr:/bm/'>", "without its \"Content-type: text/html\" header"},
      {"<vyr cmd='start_send_page' url='vyr:/bm/'>Content-type: te", "without its \"Content-type"},
      {"<vyr cmd='send_status_message' msg='Added bookm", "without its closing \">\""},
      {"<vyr cmd='reload_request' url='vyr:/bm/modify'", "without its closing \">\""},
      {"<vyr cmd='chat' msg='Hi browser'><vyr cmd='ch", "without its closing \">\""},
      {"Content-type: text/html\n\n<html>", "text where a tag should begin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received);
    const Answer a = parse_answer(c.received);
    // Looks for a part of the message, so the wording around it may change.
    EXPECT_NE(a.fault.find(c.fault), std::string::npos) << a.fault;
  }
}

}  // namespace

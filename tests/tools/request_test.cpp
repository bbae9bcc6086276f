// Tags as the client sends them: quoting, the order of attributes, and the
// requests the server would misread or could not take in one read.
#include "tools/shelfctl/client/request.h"

#include <gtest/gtest.h>

#include "protocol/tag_codec.h"

namespace {

std::string attr(const std::string& tag, const char* name) {
  return tag_attr(tag.c_str(), static_cast<int>(tag.size()), name).value_or("<none>");
}

TEST(BuildTag, QuotesEveryQuoteInEveryValue) {
  EXPECT_EQ(build_tag("chat", {{"msg", "Hello"}}), "<vyr cmd='chat' msg='Hello'>");
  EXPECT_EQ(build_tag("add_bookmark", {{"title", "it's \"x\""}, {"url", "u"}}),
            "<vyr cmd='add_bookmark' title='it''s \"\"x\"\"' url='u'>");
  EXPECT_EQ(build_tag("add_bookmark", {}), "<vyr cmd='add_bookmark'>");
}

TEST(MakeRequest, ServerReadsBackEveryValue) {
  struct Case {
    const char* title;
    const char* url;
  };
  const Case cases[] = {
      {"Plain", "http://example.org/"},
      {"", "http://example.org/"},
      {"quotes ' and \" and ''", "http://x/?a='b'"},
      {"a > b", "http://x/>"},
      // A URL naming "title" is why the title goes first.
      {"Wiki", "http://wiki.example/index.php?title=Main&action=view"},
      // A title with "url" and then "=" needs the other order.
      {"url=here", "http://example.org/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::string tag;
    // Which attribute goes first is left to make_request, so the checks below look up values by
    // name and do not compare the whole tag.
    const StepStatus s = make_request("add_bookmark", {{"title", c.title}, {"url", c.url}}, tag);
    ASSERT_TRUE(s.ok()) << s.text;
    EXPECT_EQ(attr(tag, "cmd"), "add_bookmark");
    EXPECT_EQ(attr(tag, "title"), c.title);
    EXPECT_EQ(attr(tag, "url"), c.url);
  }
}

TEST(MakeRequest, RefusesWhatTheServerWouldMisread) {
  std::string tag;
  // Each value holds the other attribute's name followed by "=", so neither order helps: with the
  // title first its "url=" is found before the real url, and with the url first its "title=" is
  // found before the real title.
  const StepStatus s = make_request("add_bookmark", {{"title", "url=a"}, {"url", "http://x/?title=b"}}, tag);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.text.find("would misread the value of"), std::string::npos) << s.text;
}

TEST(MakeRequest, RefusesATagTheServerWouldCutShort) {
  // The whole tag around an empty value. Taking its size from a limit gives the longest value that
  // still fits: kMaxTagBytes - prefix.size() characters make a tag of exactly kMaxTagBytes, and
  // one more is refused.
  const std::string prefix = "<vyr cmd='open_url' url=''>";
  struct Case {
    const char* name;
    std::string cmd, attr, value;
    bool sent;
  };
  // Length and ">" count together: a tag longer than one read passes without an inner ">", and a
  // ">" inside passes while the tag fits one read. Both at once are refused.
  const Case cases[] = {
      {"one read", "open_url", "url", std::string(kMaxReadBytes - prefix.size(), 'a'), true},
      {"longer, no \">\" before the end", "open_url", "url", std::string(kMaxReadBytes, 'a'), true},
      {"at the limit", "open_url", "url", std::string(kMaxTagBytes - prefix.size(), 'a'), true},
      {"over the limit", "open_url", "url", std::string(kMaxTagBytes - prefix.size() + 1, 'a'), false},
      {"one read with a \">\" inside", "open_url", "url", std::string(8000, 'a') + ">", true},
      {"longer with a \">\" inside", "open_url", "url", ">" + std::string(kMaxReadBytes, 'a'), false},
      // Doubling counts: 8200 quotes become 16400 bytes, with the ">" inside.
      {"doubled quotes", "chat", "msg", std::string(8200, '\'') + ">", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tag;
    const StepStatus s = make_request(c.cmd, {{c.attr, c.value}}, tag);
    EXPECT_EQ(s.ok(), c.sent) << s.text;
    if (!c.sent) {
      // Searching backwards from position 0 can match only at the start, so this asks that the
      // refusal begins with the tag's length and is not some other error.
      EXPECT_EQ(s.text.rfind("the tag is ", 0), 0u) << s.text;
    }
  }
}

}  // namespace

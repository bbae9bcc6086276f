// Tags as the client sends them: quoting, the order of attributes, and the
// requests the server would misread or could not take in one read.
#include "tools/shelfctl/request.h"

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
    std::string why;
    const auto tag = make_request("add_bookmark", {{"title", c.title}, {"url", c.url}}, why);
    ASSERT_TRUE(tag) << why;
    EXPECT_EQ(attr(*tag, "cmd"), "add_bookmark");
    EXPECT_EQ(attr(*tag, "title"), c.title);
    EXPECT_EQ(attr(*tag, "url"), c.url);
  }
}

TEST(MakeRequest, RefusesWhatTheServerWouldMisread) {
  std::string why;
  EXPECT_FALSE(make_request("add_bookmark", {{"title", "url=a"}, {"url", "http://x/?title=b"}}, why));
  EXPECT_NE(why.find("would misread the value of"), std::string::npos) << why;
}

TEST(MakeRequest, RefusesATagLongerThanOneRead) {
  std::string why;
  const std::string prefix = "<vyr cmd='open_url' url=''>";
  EXPECT_TRUE(make_request("open_url", {{"url", std::string(kMaxTagBytes - prefix.size(), 'a')}}, why));
  EXPECT_FALSE(make_request("open_url", {{"url", std::string(kMaxTagBytes - prefix.size() + 1, 'a')}}, why));
  EXPECT_NE(why.find("16384"), std::string::npos) << why;
  // Doubling counts: 8000 quotes become 16000 bytes.
  EXPECT_FALSE(make_request("chat", {{"msg", std::string(8200, '\'')}}, why));
}

}  // namespace

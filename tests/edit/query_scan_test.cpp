#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "edit/query_scan.h"

namespace {

using Keys = std::vector<int>;

Keys keys_of(std::string_view url, size_t from, ScanRule rule) {
  Keys k;
  for (const ScanMatch& m : scan_matches(url, from, rule)) k.push_back(m.key);
  return k;
}

struct RuleCase {
  const char* url;
  ScanRule rule;
  Keys keys;
};

// Names each case by its request and rule in test listings.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.url << " rule " << c.rule; }

class ScanRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ScanRules, FindsExactlyTheseKeys) {
  const RuleCase& c = GetParam();
  const std::string_view url = c.url;
  EXPECT_EQ(keys_of(url, url.find('?'), c.rule), c.keys) << c.url << " rule " << c.rule;
}

constexpr const char* kStamped = "vyr:/bm/modify?operation=add_url2&generation=5e1f00d3c2b1a098&submit=submit.";
constexpr const char* kMixed = "vyr:/bm/modify?operation=delete&submit=submit.&s0=on&s3=on&url12=on";

INSTANTIATE_TEST_SUITE_P(
    Crafted, ScanRules,
    ::testing::Values(
        RuleCase{kMixed, SECTION_MARK, {0, 3}}, RuleCase{kMixed, URL_MARK, {12}},
        RuleCase{kMixed, SECTION_REF, {0, 3}}, RuleCase{kMixed, URL_REF, {12}},
        // The page's generation is neither a mark nor a reference nor a
        // title field, whatever its hex digits.
        RuleCase{kStamped, SECTION_MARK, {}}, RuleCase{kStamped, URL_MARK, {}},
        RuleCase{kStamped, SECTION_REF, {}}, RuleCase{kStamped, URL_REF, {}},
        RuleCase{kStamped, SECTION_TITLE_FIELD, {}}, RuleCase{kStamped, URL_TITLE_FIELD, {}},
        // "&submit=" is neither a mark nor a reference nor a title field.
        RuleCase{"vyr:/bm/modify?operation=x&submit=submit.", SECTION_MARK, {}},
        RuleCase{"vyr:/bm/modify?operation=x&submit=submit.", SECTION_TITLE_FIELD, {}},
        // A reference does not look past the digits; a mark needs the "=".
        RuleCase{"vyr:/bm/modify?operation=move&s12x=on", SECTION_MARK, {}},
        RuleCase{"vyr:/bm/modify?operation=move&s12x=on", SECTION_REF, {12}},
        RuleCase{"vyr:/bm/modify?operation=move&url7x=on", URL_REF, {7}},
        RuleCase{"vyr:/bm/modify?operation=move&url7x=on", URL_MARK, {}},
        // No digits: a mark with key 0, but no reference.
        RuleCase{"vyr:/bm/modify?operation=add_url&s=on", SECTION_MARK, {0}},
        RuleCase{"vyr:/bm/modify?operation=add_url&s=on", SECTION_REF, {}},
        RuleCase{"vyr:/bm/modify?operation=add_url2&title=a&url=b", URL_MARK, {0}},
        RuleCase{"vyr:/bm/modify?operation=add_url2&title=a&url=b", URL_REF, {}},
        // Right after "?" only the title-field rules match.
        RuleCase{"vyr:/bm/modify?s4=on&operation=delete&", SECTION_MARK, {}},
        RuleCase{"vyr:/bm/modify?s4=on&operation=delete&", SECTION_REF, {}},
        RuleCase{"vyr:/bm/modify?s4=News&operation=modify2&", SECTION_TITLE_FIELD, {4}},
        RuleCase{"vyr:/bm/modify?title9=X&operation=modify2&", URL_TITLE_FIELD, {9}},
        // A title field needs a lead character, at least one digit and "=".
        RuleCase{"vyr:/bm/modify?operation=modify2&xs4=a&s=b&s5c=d&s6=e", SECTION_TITLE_FIELD, {6}},
        RuleCase{"vyr:/bm/modify?operation=modify2&xtitle4=a&title=b&title5=", URL_TITLE_FIELD, {5}},
        // "&title=" is no URL mark, and "&s2=" is both a mark and a title field.
        RuleCase{"vyr:/bm/modify?operation=modify2&s2=News&title5=Front+page", URL_MARK, {}},
        RuleCase{"vyr:/bm/modify?operation=modify2&s2=News&title5=Front+page", SECTION_TITLE_FIELD, {2}},
        // Repeats count each time; leading zeros are allowed; huge keys saturate.
        RuleCase{"vyr:/bm/modify?operation=delete&s3=on&s3=on&s007=on", SECTION_MARK, {3, 3, 7}},
        RuleCase{"vyr:/bm/modify?operation=delete&url99999999999999999999=on&url2147483647=on",
                 URL_REF, {INT_MAX, INT_MAX}},
        RuleCase{"vyr:/bm/modify?operation=delete&url2147483648=on", URL_MARK, {INT_MAX}},
        // Overlapping candidates: "&s&s1=" holds a failed candidate then a match.
        RuleCase{"vyr:/bm/modify?operation=delete&s&s1=on", SECTION_MARK, {1}},
        // A candidate at the very end reads no key and has no "=".
        RuleCase{"vyr:/bm/modify?operation=delete&s", SECTION_MARK, {}},
        RuleCase{"vyr:/bm/modify?operation=delete&url", URL_REF, {}}));

TEST(ScanMatches, ValueStartsAfterTheEqualsSign) {
  const std::string_view url = "vyr:/bm/modify?operation=modify2&s2=News&title5=Front+page";
  const auto s = scan_matches(url, url.find('?'), SECTION_TITLE_FIELD);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(cut_value(url, s[0].value_start), "News");
  const auto t = scan_matches(url, url.find('?'), URL_TITLE_FIELD);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(cut_value(url, t[0].value_start), "Front+page");  // the last value runs to the end
  EXPECT_EQ(scan_matches(url, 0, SECTION_REF)[0].value_start, std::string_view::npos);
}

TEST(ScanMatches, StartIndexLimitsTheScan) {
  const std::string_view url = "vyr:/bm/modify?operation=move&s1=on&url2=on&s3=on";
  EXPECT_EQ(keys_of(url, url.find("&url"), SECTION_REF), Keys{3});
  EXPECT_EQ(keys_of(url, url.find("&s3") + 1, SECTION_REF), Keys{});
}

TEST(CutValue, EmptyValuesAndEnds) {
  const std::string_view url = "vyr:/bm/modify?operation=add_section&title=&submit=submit.";
  const size_t at = url.find("&title=") + 7;
  EXPECT_EQ(cut_value(url, at), "");
  EXPECT_EQ(cut_value("a=", 2), "");
}

TEST(NamedField, OnlyTheFirstOccurrenceCounts) {
  const std::string_view url = "vyr:/bm/modify?operation=add_url2&title=A+b&url=http://x/?q=1&url=z";
  EXPECT_EQ(named_field(url, "&title="), "A+b");
  EXPECT_EQ(named_field(url, "&url="), "http://x/?q=1");
  EXPECT_FALSE(named_field("vyr:/bm/modify?title=A&operation=add_section&", "&title="));
  EXPECT_FALSE(named_field(kStamped, "&title="));
  EXPECT_FALSE(named_field(kStamped, "&url="));
}

TEST(FormDecode, Cases) {
  const std::pair<std::string, std::string> cases[] = {
      {"a+b%2Bc", "a b+c"},
      {"%4A%4a", "JJ"},
      {"x%0D%0Ay", "x\ny"},
      {"x%0d%0ay", "x\ny"},
      {"x%0D%0ay", "x\ny"},
      {"x%0Dy", "x\ry"},
      {"x%0Ay", "x\ny"},
      {"%0D%0", "\r%0"},  // a broken line break: a CR, then a short tail
      {"%252B", "%2B"},   // one pass: what decoding produced is not decoded again
      {"ab%00cd", "ab"},
      {"%00", ""},
      {"end%", "end%"},
      {"end%4", "end%4"},
      {"%", "%"},
      {"%zz!", "?!"},
      {"%4g", "?"},
      {"%g4x", "?x"},
      {"%FF", "\xff"},
      {"", ""},
      {"plain", "plain"},
  };
  for (const auto& [in, want] : cases) {
    std::string v = in;
    form_decode(v);
    EXPECT_EQ(v, want) << in;
  }
}

}  // namespace

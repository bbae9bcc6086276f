// What a request is read as: the page's generation, and the same marks,
// references and fields with the generation field as without it.
#include "edit/edit_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Tests parse_edit_request from three sides: the generation it reports, the number of marks it
// counts, and whether a generation field disturbs the rest of the result. The first two tests run
// tables whose rows carry the expected outcome. The third compares two parses through the text
// built by described(), which leaves the generation out.
TEST(EditRequest, GenerationIsTheFirstFieldOfThatName) {
  struct Case {
    const char* query;  // after "vyr:/bm/modify?"
    std::optional<std::string> generation;
  };
  // An empty field and an absent one must stay apart: "&generation=&" reads as an empty string,
  // and nullopt means that no field has that name.
  const Case cases[] = {
      {"operation=delete&generation=0123456789abcdef&submit=submit.&s2=on", "0123456789abcdef"},
      {"generation=00ff&operation=delete&", "00ff"},
      {"operation=delete&s2=on&generation=abc", "abc"},
      {"operation=delete&generation=&submit=submit.", ""},
      {"operation=delete&generation=1&generation=2&", "1"},
      // Only a field's own name counts.
      {"operation=delete&xgeneration=1&", std::nullopt},
      {"operation=add_url2&title=generation=1&url=u&", std::nullopt},
      {"operation=delete&submit=submit.&s2=on", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string url = std::string("vyr:/bm/modify?") + c.query;
    const EditRequest r = parse_edit_request(url);
    // A row expecting "" takes the first branch, since an optional that holds an empty string
    // still has a value.
    if (c.generation)
      EXPECT_EQ(r.generation, std::optional<std::string_view>(*c.generation)) << c.query;
    else
      EXPECT_FALSE(r.generation) << c.query;
  }
}

// The marks are counted from the "?" on, as the validation counts them.
TEST(EditRequest, MarksFromTheQuestionMark) {
  struct Case {
    const char* url;
    size_t sections, urls;
  };
  // In the first row s0 and s3 make two section marks and url12 one URL mark. A name right after
  // "?" is not counted, which is why s4 and url5 are missed there. A name without digits counts,
  // and so do repeats: s, s3 and s3 give 3.
  const Case cases[] = {
      {"vyr:/bm/modify?operation=delete&submit=submit.&s0=on&s3=on&url12=on", 2, 1},
      {"vyr:/bm/modify?s4=on&url5=on&operation=delete&", 0, 1},
      {"vyr:/bm/modify?url5=on&operation=delete&", 0, 0},
      {"vyr:/bm/modify?operation=add_url2&title=a&url=b&submit=submit.", 0, 1},
      {"vyr:/bm/modify?operation=add_url&s=on&s3=on&s3=on", 3, 0},
      {"vyr:/bm/modify?operation=move&s12x=on&url1x=on", 0, 0},
      {"vyr:/bm/modify", 0, 0},
      {"no question mark &s1=on&url2=on", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    const EditRequest r = parse_edit_request(c.url);
    EXPECT_EQ(r.marks.sections.size(), c.sections) << c.url;
    EXPECT_EQ(r.marks.urls.size(), c.urls) << c.url;
  }
}

// Flattens a request into one string, so that a single comparison covers all these fields and a
// failure shows both sides.
std::string described(const EditRequest& r) {
  std::string out = "op " + std::to_string(static_cast<int>(r.operation));
  auto keys = [&](const char* what, const std::vector<int>& v) {
    out += std::string(" ") + what + ":";
    for (int k : v) out += std::to_string(k) + ",";
  };
  keys("s-marks", r.marks.sections);
  keys("u-marks", r.marks.urls);
  keys("s-refs", r.section_refs);
  keys("u-refs", r.url_refs);
  for (const TitleField& f : r.section_titles) out += " s" + std::to_string(f.key) + "=" + std::string(f.value);
  for (const TitleField& f : r.url_titles) out += " t" + std::to_string(f.key) + "=" + std::string(f.value);
  // Printed only when present, so a missing title and an empty one give different texts.
  if (r.title) out += " title=" + std::string(*r.title);
  if (r.url) out += " url=" + std::string(*r.url);
  return out;
}

// Each form as the browser submits it, the generation field right before
// the submit button, read as the same request without it.
TEST(EditRequest, TheGenerationFieldChangesNothingElse) {
  const std::string g = "&generation=5e1f00d3c2b1a098";
  // Each form is split where the generation field goes; both g and the second half bring their own
  // leading "&".
  const std::pair<std::string, std::string> forms[] = {
      {"operation=delete", "&submit=submit.&s2=on&url3=on"},
      {"operation=move", "&submit=submit.&s1=on&url3=on&url4=on"},
      {"operation=modify", "&submit=submit.&s0=on&url1=on"},
      {"operation=add_url", "&submit=submit.&s1=on"},
      {"operation=modify2&s1=News&title3=Three", "&submit=submit."},
      {"operation=add_url2&title=T&url=http%3A%2F%2Fn%2F", "&submit=submit."},
  };
  for (const auto& [before, after] : forms) {
    const std::string plain = "vyr:/bm/modify?" + before + after;
    const std::string stamped = "vyr:/bm/modify?" + before + g + after;
    EXPECT_EQ(described(parse_edit_request(stamped)), described(parse_edit_request(plain))) << stamped;
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "edit/edit_request.h"

namespace {

struct CheckCase {
  const char* query;    // after "vyr:/bm/modify?"
  const char* refusal;  // nullptr: accepted
};

// Names each case by its request in test listings.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.query; }

class CheckOperation : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckOperation, AcceptsOrRefusesByTheMarks) {
  const CheckCase& c = GetParam();
  const std::string url = std::string("vyr:/bm/modify?") + c.query;
  const std::optional<std::string_view> refusal = check_operation(parse_edit_request(url));
  if (c.refusal == nullptr)
    EXPECT_EQ(refusal, std::nullopt) << url;
  else
    EXPECT_EQ(refusal, c.refusal) << url;
}

constexpr const char* kNothing = "Delete: you must mark what to delete!";

INSTANTIATE_TEST_SUITE_P(
    Table, CheckOperation,
    ::testing::Values(
        CheckCase{"operation=none&submit=submit.", "No operation, just do nothing!"},
        CheckCase{"operation=none&submit=submit.&s1=on&url2=on", "No operation, just do nothing!"},
        CheckCase{"operation=delete&submit=submit.", kNothing},
        CheckCase{"operation=delete&submit=submit.&s1=on", nullptr},
        CheckCase{"operation=delete&submit=submit.&url3=on", nullptr},
        CheckCase{"operation=delete&submit=submit.&s0=on&s3=on&url12=on", nullptr},
        // "&s12x=on" refers to a section but is no mark, so nothing is marked.
        CheckCase{"operation=delete&submit=submit.&s12x=on", kNothing},
        // A mark right after "?" is not counted.
        CheckCase{"s4=on&operation=delete&submit=submit.", kNothing},
        CheckCase{"operation=move&submit=submit.&s1=on&url2=on", nullptr},
        CheckCase{"operation=move&submit=submit.&url2=on", "Move: you must mark a target section!"},
        CheckCase{"operation=move&submit=submit.&s1=on", "Move: can not move a section (yet)."},
        CheckCase{"operation=move&submit=submit.",
                  "Move: you must mark some urls, and a target section!"},
        CheckCase{"operation=modify&submit=submit.", "Modify: you must mark what to update!"},
        CheckCase{"operation=modify&submit=submit.&s2=on", nullptr},
        CheckCase{"operation=modify&submit=submit.&url5=on", nullptr},
        // Never taken for "modify", which would refuse it without marks.
        CheckCase{"operation=modify2&s2=News&submit=submit.", nullptr},
        CheckCase{"operation=modify2&submit=submit.", nullptr},
        CheckCase{"operation=add_sec&submit=submit.", nullptr},
        CheckCase{"operation=add_sec&submit=submit.&s1=on&s2=on&url1=on", nullptr},
        CheckCase{"operation=add_section&title=New&submit=submit.", nullptr},
        CheckCase{"operation=add_url&submit=submit.", nullptr},
        CheckCase{"operation=add_url&submit=submit.&s1=on&url1=on&url2=on", nullptr},
        CheckCase{"operation=add_url&submit=submit.&s1=on&s2=on",
                  "Add url: only one target section is allowed!"},
        // Never taken for "add_url", which would refuse two section marks.
        CheckCase{"operation=add_url2&s1=on&s2=on&title=a&url=b&submit=submit.", nullptr},
        // The first operation prefix in table order decides, wherever it stands.
        CheckCase{"operation=none&operation=delete&url1=on", nullptr},
        CheckCase{"operation=add_url&operation=move&s1=on&s2=on&url1=on", nullptr},
        // Without the "&" after its value the operation field is no operation prefix.
        CheckCase{"submit=submit.&url1=on&operation=delete", "Sorry, not implemented yet."},
        CheckCase{"", "Sorry, not implemented yet."},
        CheckCase{"operation=rename&s1=on", "Sorry, not implemented yet."},
        CheckCase{"operation=DELETE&s1=on", "Sorry, not implemented yet."}));

}  // namespace

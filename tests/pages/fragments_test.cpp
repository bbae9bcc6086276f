/*
 * Checks the fixed page fragments, then the formatter that fills them, then the two text helpers
 * for spaces and escaping. The fragments are pinned by byte count, by shared address and by a few
 * exact spots. Formatter output is compared with the hand-written rows of expected_rows.h, so a
 * change to a row fragment's text usually has to be made in the size table and in that header too.
 */
#include "pages/fragments.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "expected_rows.h"
#include "pages/fragment_format.h"
#include "pages/html_text.h"

namespace {

// Holds the address of the fragment variable, not its text, so the text is read only when the test
// dereferences it.
struct FragmentSize {
  const char* const* fragment;
  size_t bytes;
};

// Every fragment in table order, and the byte count of its text as the
// browser gets it.
const FragmentSize kSizes[27] = {
    {&main_header, 365},          {&modify_header, 983},
    {&main_sections_start, 287},  {&modify_sections_start, 255},
    {&main_section_link, 129},    {&modify_section_link, 192},
    {&main_sections_end, 12},     {&modify_sections_end, 12},
    {&main_column_break, 28},     {&modify_column_break, 28},
    {&main_section_heading, 258}, {&modify_section_heading, 258},
    {&main_url_row, 62},          {&modify_url_row, 103},
    {&main_section_end, 20},      {&modify_section_end, 20},
    {&main_footer, 40},           {&modify_footer, 49},
    {&add_section_page, 906},     {&update_header, 378},
    {&update_subtitle, 132},      {&update_list_start, 38},
    {&update_url_row, 220},       {&update_section_row, 172},
    {&update_list_end, 9},        {&update_footer, 171},
    {&add_url_page, 975},
};

TEST(Fragments, EveryFragmentHasItsByteCount) {
  // The 27 repeats the array's size. A new fragment needs a table entry and both numbers raised;
  // an array larger than its entries would hold null pointers that the loop dereferences.
  for (size_t i = 0; i < 27; ++i) {
    SCOPED_TRACE(i);
    // The raw text is counted, before any filling: main_url_row is 62 bytes, of which its two "%s"
    // take four.
    EXPECT_EQ(std::strlen(*kSizes[i].fragment), kSizes[i].bytes);
  }
}

TEST(Fragments, SharedPiecesAreOneString) {
  // Both sides are char pointers, so EXPECT_EQ compares addresses, not characters. Two separate
  // copies with the same text would not satisfy this.
  EXPECT_EQ(main_sections_end, modify_sections_end);
  EXPECT_EQ(main_column_break, modify_column_break);
  EXPECT_EQ(main_section_heading, modify_section_heading);
  EXPECT_EQ(main_section_end, modify_section_end);
}

TEST(Fragments, DetailsThatAreEasyToLose) {
  const std::string header = modify_header;
  // Runs of 28 and 40 spaces stand at the ends of these lines, where an editor that trims trailing
  // blanks would remove them.
  EXPECT_NE(header.find("  </table></td></tr>" + std::string(28, ' ') + "\n</table>" + std::string(40, ' ') +
                        "\n\n<table width='100%' border='1'"),
            std::string::npos);
  EXPECT_NE(std::string(main_url_row).find("</a> </td>"), std::string::npos);
  EXPECT_NE(std::string(modify_url_row).find("</a></td>"), std::string::npos);
  // This page ends with an empty line, while the two checked below end with a single newline.
  EXPECT_TRUE(std::string(add_section_page).ends_with("</html>\n\n"));
  EXPECT_TRUE(std::string(add_url_page).ends_with("</html>\n"));
  EXPECT_FALSE(std::string(add_url_page).ends_with("\n\n"));
  EXPECT_FALSE(std::string(update_footer).ends_with("\n\n"));
}

TEST(FormatFragment, FillsPlaceholdersInOrderAndHalvesDoublePercent) {
  // Starts non-empty to show that format_row replaces what the string held rather than appending
  // to it.
  std::string out = "left over from the last row";
  format_row(out, SplitFragment(main_section_link), Key{12}, Stored{"News"});
  EXPECT_EQ(out, main_link_row(12, "News"));
  EXPECT_NE(out.find("\n     <table width='100%' bgcolor='#b4b4b4'>\n"), std::string::npos);

  // Arguments are taken by position, so a key that appears twice in the row is passed twice.
  format_row(out, SplitFragment(modify_section_link), Key{3}, Key{3}, Stored{"Tech"});
  EXPECT_EQ(out, modify_link_row(3, "Tech"));
  format_row(out, SplitFragment(update_url_row), Key{5}, Stored{"T"}, Stored{"http://u/"});
  EXPECT_EQ(out, update_url_line(5, "T", "http://u/"));
}

TEST(FormatFragment, KeysAreDecimalAndStoredTextIsNeverAFormat) {
  struct Case {
    int key;
    const char* title;
    const char* written;
  };
  // Percent signs in a title come out as they went in, even "%%", because only the fragment is
  // scanned for placeholders. The empty title with key -7 gives "[-7|]", and the last case shows
  // that Stored text is escaped.
  const Case cases[] = {
      {0, "%d %s %% %n %", "%d %s %% %n %"},
      {-7, "", ""},
      {INT_MAX, "a&b", "a&amp;b"},
  };
  std::string out;
  for (const Case& c : cases) {
    format_row(out, SplitFragment("[%d|%s]"), Key{c.key}, Stored{c.title});
    EXPECT_EQ(out, "[" + std::to_string(c.key) + "|" + c.written + "]");
  }
  // With one argument for two placeholders, "%d" becomes 1 and "%s" becomes nothing. "%x" is no
  // placeholder and a lone "%" at the end stands for itself, so both stay.
  format_row(out, SplitFragment("%d and %s, %x, 50%"), Key{1});
  EXPECT_EQ(out, "1 and , %x, 50%");
  // Raw skips the escaping that Stored gets, so its text must already be markup.
  format_row(out, SplitFragment("%s"), Raw{"&nbsp;<b>"});
  EXPECT_EQ(out, "&nbsp;<b>");
}

// A row is written straight into the room its bound promised, in whole
// blocks: the largest keys, empty and long texts and all-special texts
// still end inside it, and what lies past the bound is never touched.
// A row is written straight into the room its bound promised, in whole
// blocks: the largest keys, empty and long texts and all-special texts still
// end inside it, and what lies past the bound is never touched.
TEST(FormatFragment, RowsStayInsideTheirBound) {
  constexpr size_t kGuard = 64;
  const std::string texts[] = {"", "x", std::string(31, 'u'), std::string(40, '&'), "It's <b> \"q\""};
  // Every format gets the same three arguments, including formats with no placeholder at all, so
  // only the limits are checked here and not the text.
  for (const char* format : {main_url_row, modify_url_row, main_section_link, modify_section_link,
                             main_section_heading, update_url_row, "%d", "%s%%", "50%", ""}) {
    const SplitFragment fragment(format);
    for (const std::string& t : texts)
      for (int key : {0, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(std::string(format).substr(0, 20) + " / " + t + " / " + std::to_string(key));
        // The bound is taken for the same arguments that put receives below; it depends on them,
        // so one row's bound says nothing about another's.
        const size_t bound = fragment.bound(Key{key}, Stored{t}, Raw{t});
        std::string room(bound + kGuard, 'Z');
        const char* end = fragment.put(room.data(), Key{key}, Stored{t}, Raw{t});
        EXPECT_LE(static_cast<size_t>(end - room.data()), bound);
        // The row may end before the bound, and bytes between the two may be overwritten. Only the
        // 64 guard bytes after the bound must still be 'Z'.
        EXPECT_EQ(room.substr(bound), std::string(kGuard, 'Z'));
      }
  }
}

TEST(FormatFragment, ArgumentsBeyondThePlaceholdersAreNotWritten) {
  std::string out;
  format_row(out, SplitFragment("[%d]"), Key{7}, Stored{"not written"}, Key{8});
  EXPECT_EQ(out, "[7]");
  format_row(out, SplitFragment("no placeholder"), Key{7});
  EXPECT_EQ(out, "no placeholder");
}

TEST(HtmlText, SpacesToNbsp) {
  // Each space becomes its own "&nbsp;", so two in a row give two; tabs and newlines are left
  // alone.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"NoSpaces", "NoSpaces"},
      {"two  spaces", "two&nbsp;&nbsp;spaces"},
      {" edges ", "&nbsp;edges&nbsp;"},
      {"tab\tand\nline", "tab\tand\nline"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(spaces_to_nbsp(in), out) << in;
}

TEST(HtmlText, EscapesTheFiveCharactersAndNothingElse) {
  EXPECT_EQ(html_escape(""), "");
  EXPECT_EQ(html_escape("plain text 100% ok;#"), "plain text 100% ok;#");
  EXPECT_EQ(html_escape("&<>\"'"), "&amp;&lt;&gt;&quot;&#39;");
  // An existing "&amp;" is escaped again to "&amp;amp;", so text must pass through html_escape
  // exactly once.
  EXPECT_EQ(html_escape("it's <b>&amp;</b>"), "it&#39;s &lt;b&gt;&amp;amp;&lt;/b&gt;");
  // Unlike format_row, append_html_escaped keeps what the string already holds.
  std::string out = "kept:";
  append_html_escaped(out, "x'");
  EXPECT_EQ(out, "kept:x&#39;");
}

}  // namespace

#include "pages/html_text.h"
#include "tools/shelfctl/bookmark_file.h"

// The header and layout browsers write themselves, so that their importers
// take the file as one of their own exports.
std::string write_bookmark_file(const BmStore& store) {
  std::string out =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
      "<TITLE>Bookmarks</TITLE>\n"
      "<H1>Bookmarks</H1>\n"
      "<DL><p>\n";
  const SectionGroups groups(store);
  for (size_t i = 0; i < store.sections().size(); ++i) {
    out += "    <DT><H3>";
    append_html_escaped(out, store.sections()[i].title);
    out += "</H3>\n    <DL><p>\n";
    for (const BmUrl* u : groups.urls_of(i)) {
      out += "        <DT><A HREF=\"";
      append_html_escaped(out, u->url());
      out += "\">";
      append_html_escaped(out, u->title());
      out += "</A>\n";
    }
    out += "    </DL><p>\n";
  }
  out += "</DL><p>\n";
  return out;
}

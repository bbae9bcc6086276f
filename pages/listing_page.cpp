#include "pages/listing_page.h"

#include "pages/fragment_format.h"
#include "pages/fragments.h"
#include "pages/html_text.h"

namespace {
struct ListingFragments {
  const char* header;
  const char* sections_start;
  const char* sections_end;
  const char* column_break;
  const char* section_end;
  const char* footer;
  // The rows, cut at their placeholders once for the life of the process.
  const SplitFragment& index_row;
  const SplitFragment& section_heading;
  const SplitFragment& url_row;
};

const ListingFragments& fragments_of(ListingForm form) {
  static const SplitFragment main_link(main_section_link), modify_link(modify_section_link);
  static const SplitFragment heading(main_section_heading);  // one text for both pages
  static const SplitFragment main_url(main_url_row), modify_url(modify_url_row);
  static const ListingFragments modify = {
      modify_header,      modify_sections_start, modify_sections_end, modify_column_break, modify_section_end,
      modify_footer,      modify_link,           heading,             modify_url};
  static const ListingFragments bookmarks = {
      main_header,       main_sections_start, main_sections_end, main_column_break, main_section_end,
      main_footer,       main_link,           heading,           main_url};
  return form == ListingForm::MODIFY ? modify : bookmarks;
}

// Each row is written straight into the connection's own buffer.
int put_row(Connection& conn, const SplitFragment& row, std::initializer_list<FragmentArg> args) {
  char* out = conn.reserve(row.bound(args));
  return conn.commit(row.put(out, args));
}

int put_index_row(Connection& conn, const ListingFragments& f, const BmSection& s, ListingForm form) {
  if (form == ListingForm::MODIFY) return put_row(conn, f.index_row, {key_arg(s.key), key_arg(s.key), stored_arg(s.title)});
  return put_row(conn, f.index_row, {key_arg(s.key), stored_arg(s.title)});
}

int put_url_row(Connection& conn, const ListingFragments& f, const BmUrl& u, ListingForm form) {
  if (form == ListingForm::MODIFY)
    return put_row(conn, f.url_row, {key_arg(u.key), stored_arg(u.url()), stored_arg(u.title())});
  return put_row(conn, f.url_row, {stored_arg(u.url()), stored_arg(u.title())});
}
}  // namespace

int send_listing_page(const BmStore& store, std::string& buf, Connection& conn, ListingForm form) {
  const ListingFragments& f = fragments_of(form);
  const auto& sections = store.sections();
  if (conn.write(f.header) != 0 || conn.write(f.sections_start) != 0) return 1;
  for (const BmSection& s : sections)
    if (put_index_row(conn, f, s, form) != 0) return 1;
  if (conn.write(f.sections_end) != 0 || conn.write(f.column_break) != 0) return 1;

  // One pass files every URL under its section, so the page costs the size
  // of the store rather than sections times URLs.
  const SectionGroups groups(store);
  for (size_t i = 0; i < sections.size(); ++i) {
    // Escaped first: the entities that spaces_to_nbsp writes must stay markup.
    buf = spaces_to_nbsp(html_escape(sections[i].title));
    if (put_row(conn, f.section_heading, {key_arg(sections[i].key), text_arg(buf)}) != 0) return 1;
    for (const BmUrl* u : groups.urls_of(i))
      if (put_url_row(conn, f, *u, form) != 0) return 1;
    if (conn.write(f.section_end) != 0) return 1;
  }
  if (conn.write(f.footer) != 0) return 1;
  return conn.flush();
}

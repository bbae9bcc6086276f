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
  const char* section_heading;
  const char* section_end;
  const char* footer;
};

ListingFragments fragments_of(ListingForm form) {
  if (form == ListingForm::MODIFY)
    return {modify_header,          modify_sections_start, modify_sections_end, modify_column_break,
            modify_section_heading, modify_section_end,    modify_footer};
  return {main_header,          main_sections_start, main_sections_end, main_column_break,
          main_section_heading, main_section_end,    main_footer};
}

void format_index_row(std::string& buf, const BmSection& s, ListingForm form) {
  if (form == ListingForm::MODIFY)
    format_fragment(buf, modify_section_link, {key_arg(s.key), key_arg(s.key), stored_arg(s.title)});
  else
    format_fragment(buf, main_section_link, {key_arg(s.key), stored_arg(s.title)});
}

void format_url_row(std::string& buf, const BmUrl& u, ListingForm form) {
  if (form == ListingForm::MODIFY)
    format_fragment(buf, modify_url_row, {key_arg(u.key), stored_arg(u.url()), stored_arg(u.title())});
  else
    format_fragment(buf, main_url_row, {stored_arg(u.url()), stored_arg(u.title())});
}
}  // namespace

int send_listing_page(const BmStore& store, std::string& buf, Connection& conn, ListingForm form) {
  const ListingFragments f = fragments_of(form);
  const auto& sections = store.sections();
  if (conn.write(f.header) != 0 || conn.write(f.sections_start) != 0) return 1;
  for (const BmSection& s : sections) {
    format_index_row(buf, s, form);
    if (conn.write(buf) != 0) return 1;
  }
  if (conn.write(f.sections_end) != 0 || conn.write(f.column_break) != 0) return 1;

  // One pass files every URL under its section, so the page costs the size
  // of the store rather than sections times URLs.
  const SectionGroups groups(store);
  for (size_t i = 0; i < sections.size(); ++i) {
    // Escaped first: the entities that spaces_to_nbsp writes must stay markup.
    const std::string heading = spaces_to_nbsp(html_escape(sections[i].title));
    format_fragment(buf, f.section_heading, {key_arg(sections[i].key), text_arg(heading)});
    if (conn.write(buf) != 0) return 1;
    for (const BmUrl* u : groups.urls_of(i)) {
      format_url_row(buf, *u, form);
      if (conn.write(buf) != 0) return 1;
    }
    if (conn.write(f.section_end) != 0) return 1;
  }
  if (conn.write(f.footer) != 0) return 1;
  return conn.flush();
}

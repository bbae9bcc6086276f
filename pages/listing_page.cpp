#include "pages/listing_page.h"

#include <cstring>

#include "pages/fragment_format.h"
#include "pages/fragments.h"
#include "pages/generation_field.h"
#include "pages/html_text.h"

namespace {
constexpr size_t kAhead = 8;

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

// A URL's stored text, escaped the first time and copied as it stands once
// it is known to need no escaping.
struct UrlText {
  const BmUrl& u;
};
struct TitleText {
  const BmUrl& u;
};

// Room for the fixed block a short plain text is copied in, too.
size_t bound_of(UrlText a) { return html_escaped_bound(a.u.url().size()) + TextArena::kReadPast; }
size_t bound_of(TitleText a) { return html_escaped_bound(a.u.title().size()) + TextArena::kReadPast; }

// Escaping gave back as many bytes as it was given only when no byte was
// changed: the text is plain.
template <class Learn>
char* put_learning(char* out, std::string_view text, bool plain, Learn learn) {
  if (plain) {
    // Texts vary in length from row to row, and a copy that branched on it
    // would guess wrong at every other row.
    if (text.size() <= TextArena::kReadPast)
      std::memcpy(out, text.data(), TextArena::kReadPast);
    else
      std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }
  char* const end = put_html_escaped(out, text);
  if (static_cast<size_t>(end - out) == text.size()) learn();
  return end;
}
char* put_value(char* out, UrlText a) {
  return put_learning(out, a.u.url(), a.u.url_plain(), [&] { a.u.learn_url_plain(); });
}
char* put_value(char* out, TitleText a) {
  return put_learning(out, a.u.title(), a.u.title_plain(), [&] { a.u.learn_title_plain(); });
}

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
template <class... Args>
int put_row(Connection& conn, const SplitFragment& row, const Args&... args) {
  char* out = conn.reserve(row.bound(args...));
  return conn.commit(row.put(out, args...));
}

int put_index_row(Connection& conn, const ListingFragments& f, const BmSection& s, ListingForm form) {
  if (form == ListingForm::MODIFY) return put_row(conn, f.index_row, Key{s.key}, Key{s.key}, Stored{s.title});
  return put_row(conn, f.index_row, Key{s.key}, Stored{s.title});
}

int put_url_row(Connection& conn, const ListingFragments& f, const BmUrl& u, ListingForm form) {
  if (form == ListingForm::MODIFY) return put_row(conn, f.url_row, Key{u.key}, UrlText{u}, TitleText{u});
  return put_row(conn, f.url_row, UrlText{u}, TitleText{u});
}
}  // namespace

int send_listing_page(const BmStore& store, ListingBuffers& bufs, Connection& conn, ListingForm form) {
  const ListingFragments& f = fragments_of(form);
  const auto& sections = store.sections();
  // The modify form names the state it shows in its bar, by the submit button.
  const int header = form == ListingForm::MODIFY ? conn.write(with_generation_field(f.header, store)) : conn.write(f.header);
  if (header != 0 || conn.write(f.sections_start) != 0) return 1;
  for (const BmSection& s : sections)
    if (put_index_row(conn, f, s, form) != 0) return 1;
  if (conn.write(f.sections_end) != 0 || conn.write(f.column_break) != 0) return 1;

  // One pass files every URL under its section, so the page costs the size
  // of the store rather than sections times URLs.
  SectionGroups& groups = bufs.groups;
  groups.regroup(store);
  for (size_t i = 0; i < sections.size(); ++i) {
    // Escaped first: the entities that spaces_to_nbsp writes must stay markup.
    bufs.heading = spaces_to_nbsp(html_escape(sections[i].title));
    if (put_row(conn, f.section_heading, Key{sections[i].key}, Raw{bufs.heading}) != 0) return 1;
    const auto urls = groups.urls_of(i);
    for (size_t k = 0; k < urls.size(); ++k) {
      // A large store is read from memory, not cache: the texts of a row a
      // few ahead are asked for while this one is written.
      if (k + 2 * kAhead < urls.size()) __builtin_prefetch(urls[k + 2 * kAhead]);
      if (k + kAhead < urls.size()) __builtin_prefetch(urls[k + kAhead]->url().data());
      if (put_url_row(conn, f, *urls[k], form) != 0) return 1;
    }
    if (conn.write(f.section_end) != 0) return 1;
  }
  if (conn.write(f.footer) != 0) return 1;
  return conn.flush();
}

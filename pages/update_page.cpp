#include "edit/query_scan.h"
#include "pages/fragment_format.h"
#include "pages/fragments.h"
#include "pages/modify_pages.h"

namespace {
// One send per row, so that a failed row is reported and passed over alone.
void send_row(Connection& conn, std::string_view row) { conn.send_now(row, "[send_data_chunk]"); }

// Past the header the form is sent whatever happens: a failed send has been
// reported, and the fields that do arrive still make a usable form.
void send_part(const BmStore& store, std::string& buf, Connection& conn, std::string_view query, ScanRule rule) {
  static const SplitFragment subtitle(update_subtitle), section_row(update_section_row), url_row(update_url_row);
  const bool sections = rule == SECTION_MARK;
  format_row(buf, subtitle, Raw{sections ? "Update&nbsp;sections:" : "Update&nbsp;titles:"});
  send_row(conn, buf);
  send_row(conn, update_list_start);
  for (const ScanMatch& m : scan_matches(query, query.find('?'), rule)) {
    if (sections) {
      const BmSection* s = store.section_find(m.key);
      if (s == nullptr) continue;
      format_row(buf, section_row, Key{s->key}, Stored{s->title});
    } else {
      const BmUrl* u = store.url_find(m.key);
      if (u == nullptr) continue;
      format_row(buf, url_row, Key{u->key}, Stored{u->title()}, Stored{u->url()});
    }
    send_row(conn, buf);
  }
  send_row(conn, update_list_end);
}
}  // namespace

void remember_update_query(EditState& edit, std::string_view url) { edit.update_query = std::string(url); }

TagResult send_update_page(const BmStore& store, const EditState& edit, std::string& buf, Connection& conn) {
  if (conn.send_now(update_header, "[send_data_chunk]") != 0) return TAG_CLOSE;
  const std::string_view query = edit.update_query ? std::string_view(*edit.update_query) : std::string_view();
  int section_marks = 0;
  int url_marks = 0;
  count_marks(query, section_marks, url_marks);
  if (section_marks > 0) send_part(store, buf, conn, query, SECTION_MARK);
  if (url_marks > 0) send_part(store, buf, conn, query, URL_MARK);
  send_row(conn, update_footer);
  return TAG_CLOSE;
}

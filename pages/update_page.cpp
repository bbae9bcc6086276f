#include <span>

#include "pages/fragment_format.h"
#include "pages/fragments.h"
#include "pages/generation_field.h"
#include "pages/modify_pages.h"

namespace {
// One send per row, so that a failed row is reported and passed over alone.
int send_row(Connection& conn, std::string_view row) { return conn.send_now(row, "[send_data_chunk]"); }

// Past the header the form is sent whatever happens: a failed send has been
// reported, and the fields that do arrive still make a usable form.
int send_part(const BmStore& store, std::string& buf, Connection& conn, std::span<const int> keys, bool sections) {
  static const SplitFragment subtitle(update_subtitle), section_row(update_section_row), url_row(update_url_row);
  format_row(buf, subtitle, Raw{sections ? "Update&nbsp;sections:" : "Update&nbsp;titles:"});
  int failed = send_row(conn, buf);
  failed |= send_row(conn, update_list_start);
  for (const int key : keys) {
    if (sections) {
      const BmSection* s = store.section_find(key);
      if (s == nullptr) continue;
      format_row(buf, section_row, Key{s->key}, Stored{s->title});
    } else {
      const BmUrl* u = store.url_find(key);
      if (u == nullptr) continue;
      format_row(buf, url_row, Key{u->key}, Stored{u->title()}, Stored{u->url()});
    }
    failed |= send_row(conn, buf);
  }
  return failed | send_row(conn, update_list_end);
}
}  // namespace

int send_update_page(const BmStore& store, const EditState& edit, std::string& buf, Connection& conn) {
  if (conn.send_now(update_header, "[send_data_chunk]") != 0) return 1;
  const MarkedKeys& marks = edit.update_marks;
  int failed = 0;
  if (!marks.sections.empty()) failed |= send_part(store, buf, conn, marks.sections, true);
  if (!marks.urls.empty()) failed |= send_part(store, buf, conn, marks.urls, false);
  return failed | send_row(conn, with_generation_field(update_footer, store));
}

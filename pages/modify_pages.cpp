#include "pages/modify_pages.h"

#include "pages/fragments.h"
#include "pages/listing_page.h"
#include "protocol/send.h"

TagResult serve_modify_url(const BmStore& store, EditState& edit, PageBuffers& bufs, Connection& conn,
                           std::string_view url) {
  if (send_page_start(conn, url) != 0) return TAG_CLOSE;
  // A follow-up form is due once: it is cleared before the form is written,
  // whether or not its sends succeed or the user ever submits it.
  switch (edit.pending_page) {
    case PENDING_ADD_SECTION:
      edit.pending_page = PENDING_MODIFY;
      return send_add_section_page(conn);
    case PENDING_UPDATE:
      edit.pending_page = PENDING_MODIFY;
      return send_update_page(store, edit, bufs.update, conn);
    case PENDING_ADD_URL:
      edit.pending_page = PENDING_MODIFY;
      return send_add_url_page(conn);
    default:
      return send_modify_page(store, bufs.modify, conn);
  }
}

TagResult send_modify_page(const BmStore& store, std::string& buf, Connection& conn) {
  send_listing_page(store, buf, conn, ListingForm::MODIFY);
  return TAG_CLOSE;
}

TagResult send_add_section_page(Connection& conn) {
  conn.send_now(add_section_page, "[send_data_chunk]");
  return TAG_CLOSE;
}

TagResult send_add_url_page(Connection& conn) {
  conn.send_now(add_url_page, "[send_data_chunk]");
  return TAG_CLOSE;
}

#include "commands/open_url.h"

#include "pages/bookmarks_page.h"
#include "pages/modify_pages.h"
#include "protocol/send.h"

TagResult serve_modify_url(const BmStore& store, EditState& edit, PageBuffers& bufs, Connection& conn,
                           std::string_view url) {
  if (send_page_start(conn, url) != 0) return TagResult::TAG_CLOSE;
  // A follow-up form is due once: it is cleared before the form is written,
  // whether or not its sends succeed or the user ever submits it. A page
  // that did not go out whole has been reported; the browser keeps what
  // arrived, and only this connection ends.
  switch (edit.pending_page) {
    case PENDING_ADD_SECTION:
      edit.pending_page = PENDING_MODIFY;
      send_add_section_page(conn);
      break;
    case PENDING_UPDATE:
      edit.pending_page = PENDING_MODIFY;
      send_update_page(store, edit, bufs.update, conn);
      break;
    case PENDING_ADD_URL:
      edit.pending_page = PENDING_MODIFY;
      send_add_url_page(store, conn);
      break;
    default:
      send_modify_page(store, bufs.modify, conn);
      break;
  }
  return TagResult::TAG_CLOSE;
}

TagResult serve_bookmarks_url(const BmStore& store, ListingBuffers& bufs, Connection& conn, std::string_view url) {
  if (send_page_start(conn, url) != 0) return TagResult::TAG_CLOSE;
  // The browser keeps the part of the page it got; the error text ends it.
  if (send_bookmarks_page(store, bufs, conn) != 0) send_page_error(conn);
  return TagResult::TAG_CLOSE;
}

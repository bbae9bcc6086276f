#include "commands/modify_route.h"

#include "pages/modify_pages.h"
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

#include "pages/modify_pages.h"

#include "pages/fragments.h"
#include "pages/listing_page.h"

TagResult send_modify_page(const BmStore& store, ListingBuffers& bufs, Connection& conn) {
  send_listing_page(store, bufs, conn, ListingForm::MODIFY);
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

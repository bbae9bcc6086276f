/*
 * Sends the modify page through the shared listing writer, and each add form as one finished text.
 */
#include "pages/modify_pages.h"

#include "pages/fragments.h"
#include "pages/generation_field.h"
#include "pages/listing_page.h"

int send_modify_page(const BmStore& store, ListingBuffers& bufs, Connection& conn) {
  return send_listing_page(store, bufs, conn, ListingForm::MODIFY);
}

int send_add_section_page(Connection& conn) { return conn.send_now(add_section_page, "[send_data_chunk]"); }

int send_add_url_page(const BmStore& store, Connection& conn) {
  // The button in add_url_page lies inside its form, so the generation is submitted too.
  return conn.send_now(with_generation_field(add_url_page, store), "[send_data_chunk]");
}

/*
 * Sends the store as the BOOKMARKS form of the listing page, and a fixed error text for a page cut
 * short.
 */
#include "pages/bookmarks_page.h"

#include "pages/listing_page.h"

namespace {
constexpr std::string_view kPageError = "<HTML><body> Error on the bookmarks server...</body></html>";
}  // namespace

int send_bookmarks_page(const BmStore& store, ListingBuffers& bufs, Connection& conn) {
  return send_listing_page(store, bufs, conn, ListingForm::BOOKMARKS);
}

int send_page_error(Connection& conn) { return conn.send_now(kPageError, "[send]"); }

#include "pages/bookmarks_page.h"

#include "pages/listing_page.h"
#include "protocol/send.h"

namespace {
constexpr std::string_view kPageError = "<HTML><body> Error on the bookmarks server...</body></html>";
}  // namespace

int send_bookmarks_page(const BmStore& store, ListingBuffers& bufs, Connection& conn) {
  return send_listing_page(store, bufs, conn, ListingForm::BOOKMARKS);
}

TagResult serve_bookmarks_url(const BmStore& store, ListingBuffers& bufs, Connection& conn, std::string_view url) {
  if (send_page_start(conn, url) != 0) return TAG_CLOSE;
  // The browser keeps the part of the page it got; the error text ends it.
  if (send_bookmarks_page(store, bufs, conn) != 0) conn.send_now(kPageError, "[send]");
  return TAG_CLOSE;
}

#include "pages/bookmarks_page.h"

#include "pages/listing_page.h"
#include "platform/report.h"
#include "platform/socket_layer.h"
#include "protocol/send.h"

namespace {
constexpr std::string_view kPageError = "<HTML><body> Error on the bookmarks server...</body></html>";
}  // namespace

int send_bookmarks_page(const BmStore& store, std::string& buf, int conn) {
  return send_listing_page(store, buf, conn, ListingForm::BOOKMARKS);
}

TagResult serve_bookmarks_url(const BmStore& store, std::string& buf, int conn, std::string_view url) {
  if (send_page_start(conn, url) != 0) return TAG_FATAL;
  if (send_bookmarks_page(store, buf, conn) == 0) return TAG_CLOSE;
  // The browser keeps the part of the page it got; the error text ends it.
  if (socket_send(conn, kPageError.data(), kPageError.size()) < 0) {
    report_error("[send]");
    return TAG_FATAL;
  }
  return TAG_CLOSE;
}

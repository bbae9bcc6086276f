#pragma once
// The bookmarks page: every section and its links, written through the
// connection's buffer. The URL that was opened only goes back in the start
// tag; every such URL gets the same page.
#include <string>
#include <string_view>

#include "pages/listing_page.h"
#include "protocol/connection.h"
#include "protocol/tag_result.h"
#include "store/bm_store.h"

// 0 when the whole page was sent, 1 at the first failed send.
int send_bookmarks_page(const BmStore& store, ListingBuffers& bufs, Connection& conn);
// The answer to "open_url" for any URL that is not a modify URL: the start of
// the page, the page, and after a failed send inside the page an error text.
// Always TAG_CLOSE: a browser that went away costs only its own connection.
TagResult serve_bookmarks_url(const BmStore& store, ListingBuffers& bufs, Connection& conn, std::string_view url);

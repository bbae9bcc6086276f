#pragma once
// The bookmarks page: every section and its links, written through the
// connection's buffer. The URL that was opened only goes back in the start
// tag; every such URL gets the same page.
#include "pages/listing_page.h"
#include "protocol/connection.h"
#include "store/bm_store.h"

// 0 when the whole page was sent, 1 at the first failed send.
int send_bookmarks_page(const BmStore& store, ListingBuffers& bufs, Connection& conn);
// The text that ends a page cut short: the browser keeps the part it got.
int send_page_error(Connection& conn);

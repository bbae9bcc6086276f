#pragma once
// The bookmarks page: every section and its links, streamed one send per
// fragment and per row. The URL that was opened only goes back in the start
// tag; every such URL gets the same page.
#include <string>
#include <string_view>

#include "protocol/tag_result.h"
#include "store/bm_store.h"

// 0 when the whole page was sent, 1 at the first failed send.
int send_bookmarks_page(const BmStore& store, std::string& buf, int conn);
// The answer to "open_url" for any URL that is not a modify URL: the start of
// the page, the page, and after a failed send inside the page an error text.
// TAG_FATAL when the start or the error text cannot be sent, else TAG_CLOSE.
TagResult serve_bookmarks_url(const BmStore& store, std::string& buf, int conn, std::string_view url);

#pragma once
// The bookmarks page: every section and its links, streamed one send per
// fragment and per row.
#include <string>
#include <string_view>

#include "protocol/tag_result.h"
#include "store/bm_store.h"

// 0 when the whole page was sent, 1 at the first failed send.
int send_bookmarks_page(const BmStore& store, std::string& buf, int conn);
// The answer to "open_url" for any URL that is not a modify URL.
TagResult serve_bookmarks_url(const BmStore& store, std::string& buf, int conn, std::string_view url);

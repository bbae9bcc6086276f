#pragma once
// The layout that the bookmarks page and the modify page share: an index of
// the sections, then each section with its URLs, in list order. The modify
// form adds a check box to every index row and every URL.
#include <string>

#include "store/bm_store.h"

enum class ListingForm { BOOKMARKS, MODIFY };

// Streams the page, one send per fragment and per row, formatting rows in
// `buf`. 0 when every send succeeded; 1 at the first failed send, after which
// nothing more is sent.
int send_listing_page(const BmStore& store, std::string& buf, int conn, ListingForm form);

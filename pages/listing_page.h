#pragma once
// The layout that the bookmarks page and the modify page share: an index of
// the sections, then each section with its URLs, in list order. The modify
// form adds a check box to every index row and every URL.
#include <string>

#include "protocol/connection.h"
#include "store/bm_store.h"

enum class ListingForm { BOOKMARKS, MODIFY };

// Writes the page to `conn` and flushes it; `buf` holds each section's
// heading text. 0 when every send succeeded; 1 at the first failed send,
// after which nothing more is written.
int send_listing_page(const BmStore& store, std::string& buf, Connection& conn, ListingForm form);

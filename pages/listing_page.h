#pragma once
// The layout that the bookmarks page and the modify page share: an index of
// the sections, then each section with its URLs, in list order. The modify
// form adds a check box to every index row and every URL, and names the
// store's generation in its bar.
#include <string>

#include "protocol/connection.h"
#include "store/bm_store.h"

enum class ListingForm { BOOKMARKS, MODIFY };

// What a listing page keeps from page to page: the memory of a section's
// heading text and of the URLs grouped by section.
struct ListingBuffers {
  std::string heading;
  SectionGroups groups;
};

// Writes the page to `conn` and flushes it. 0 when every send succeeded; 1
// at the first failed send, after which nothing more is written.
int send_listing_page(const BmStore& store, ListingBuffers& bufs, Connection& conn, ListingForm form);

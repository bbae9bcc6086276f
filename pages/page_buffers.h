#pragma once
// The memory of each page writer, reused for every row of every page, and
// the memory every answer is gathered in; owned by main.
#include <string>

#include "pages/listing_page.h"
#include "protocol/connection.h"

struct PageBuffers {
  ListingBuffers bookmarks;
  ListingBuffers modify;
  std::string update;
  SendBuffer send;
};

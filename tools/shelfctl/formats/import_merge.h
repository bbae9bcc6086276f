#pragma once
// Merging a bookmark file's entries into a store as a careful hand edit
// would: each folder becomes the section named by its path (one of that
// title is reused) unless it holds nothing but folders, bookmarks outside any folder go to the first section,
// a URL already filed in its section is left out, and addresses a bookmarks
// page cannot open (javascript:, data:, place:, none at all) are skipped.
#include <cstddef>
#include <vector>

#include "store/bm_store.h"
#include "tools/shelfctl/formats/bookmark_file.h"

struct ImportCounts {
  size_t sections_added = 0;
  size_t urls_added = 0;
  size_t duplicates = 0;
  size_t skipped = 0;
};

ImportCounts merge_entries(BmStore& store, const std::vector<FileEntry>& entries);

// A browser's bookmark file of any content, read and merged as shelfctl
// import does, as it comes and behind the bookmark file's DOCTYPE (which
// most inputs lack, and without which they are refused). What the merge
// leaves must fit the line-oriented file (no line feed in a text, no blank
// in a URL), merging the same file again must add nothing, and the store's
// export must read back without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/bm_store.h"
#include "tools/shelfctl/bookmark_file.h"
#include "tools/shelfctl/import_merge.h"

namespace {
void check_fits_the_file(const BmStore& store) {
  for (const BmSection& s : store.sections())
    if (s.title.find_first_of("\r\n") != std::string::npos) std::abort();
  store.for_each_url([](const BmUrl& u) {
    if (u.url().find_first_of(" \r\n") != std::string_view::npos) std::abort();
    if (u.title().find_first_of("\r\n") != std::string_view::npos) std::abort();
  });
}

void check(std::string_view text, bool any_html) {
  const FileRead read = read_bookmark_file(text, any_html);
  if (read.status != FileReadStatus::OK) return;
  BmStore store;
  const ImportCounts first = merge_entries(store, read.entries);
  if (first.urls_added != store.url_count()) std::abort();
  check_fits_the_file(store);
  const ImportCounts again = merge_entries(store, read.entries);
  if (again.sections_added != 0 || again.urls_added != 0) std::abort();

  const FileRead exported = read_bookmark_file(write_bookmark_file(store));
  if (exported.status != FileReadStatus::OK) std::abort();
  BmStore back;
  merge_entries(back, exported.entries);
  check_fits_the_file(back);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text, size % 2 == 1);
  check(std::string("<!DOCTYPE NETSCAPE-Bookmark-file-1>") + std::string(text), false);
  return 0;
}

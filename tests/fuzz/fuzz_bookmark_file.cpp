// A browser's bookmark file of any content, read and merged as shelfctl
// import does. What the merge leaves must fit the line-oriented file (no
// line feed in a text, no blank in a URL), merging the same file again must
// add nothing, and the store's export must read back without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto entries = read_bookmark_file(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!entries) return 0;
  BmStore store;
  const ImportCounts first = merge_entries(store, *entries);
  if (first.urls_added != store.url_count()) std::abort();
  check_fits_the_file(store);
  const ImportCounts again = merge_entries(store, *entries);
  if (again.sections_added != 0 || again.urls_added != 0) std::abort();

  const auto exported = read_bookmark_file(write_bookmark_file(store));
  if (!exported) std::abort();
  BmStore back;
  merge_entries(back, *exported);
  check_fits_the_file(back);
  return 0;
}

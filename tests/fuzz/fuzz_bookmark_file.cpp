// A browser's bookmark file of any content, read whole and in pieces and
// merged as shelfctl import does, as it comes and behind the bookmark file's DOCTYPE (which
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
#include "tools/shelfctl/formats/bookmark_file.h"
#include "tools/shelfctl/formats/import_merge.h"

namespace {
void check_fits_the_file(const BmStore& store) {
  for (const BmSection& s : store.sections())
    if (s.title.find_first_of("\r\n") != std::string::npos) std::abort();
  store.for_each_url([](const BmUrl& u) {
    if (u.url().find_first_of(" \r\n") != std::string_view::npos) std::abort();
    if (u.title().find_first_of("\r\n") != std::string_view::npos) std::abort();
  });
}

bool same(const FileRead& a, const FileRead& b) {
  if (a.status != b.status || a.deep_folders != b.deep_folders || a.entries.size() != b.entries.size()) return false;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const FileEntry &x = a.entries[i], &y = b.entries[i];
    if (x.is_folder != y.is_folder || x.in_folder != y.in_folder || x.only_folders != y.only_folders ||
        x.path != y.path || x.url != y.url || x.title != y.title)
      return false;
  }
  return true;
}

void check(std::string_view text, bool any_html) {
  const FileRead read = read_bookmark_file(text, any_html, text.size() + 1);
  // Read in pieces, the file must give what it gives whole.
  if (!same(read_bookmark_file(text, any_html, 1 + text.size() % 61), read)) std::abort();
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

#include "tools/shelfctl/formats/import_merge.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/big_page_allocator.h"
#include "store/clean_text.h"

namespace {
// Bookmarklets, inline documents and a browser's own queries.
bool unopenable(std::string_view url) {
  if (url.empty()) return true;
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return scheme == "javascript" || scheme == "data" || scheme == "place";
}

class Merge {
 public:
  Merge(BmStore& store, size_t incoming) : store_(store) {
    size_t slots = 16;
    while (slots < 2 * (store.url_count() + incoming)) slots *= 2;
    filed_.assign(slots, Filed{});
    store.reserve_urls(incoming);
    for (const BmSection& s : store.sections()) sections_.try_emplace(s.title, s.key);
    store.for_each_url([&](const BmUrl& u) { file(filed_hash(u.section, u.url()), u.key); });
  }

  void entry(const FileEntry& e) {
    if (e.is_folder) {
      // A folder of folders alone is a step in their paths, not a section.
      if (!e.only_folders) section_for(clean_title(e.path));
      return;
    }
    const std::string_view url = cleaned(e.url, clean_url, url_scratch_, true);
    if (unopenable(url)) {
      ++counts_.skipped;
      return;
    }
    const auto section = e.in_folder ? folder_section(e.path) : first_section();
    if (!section) {
      ++counts_.skipped;
      return;
    }
    const size_t hash = filed_hash(*section, url);
    if (filed(hash, *section, url)) {
      ++counts_.duplicates;
      return;
    }
    if (!store_.url_add(*section, url, cleaned(e.title, clean_title, title_scratch_, false))) {
      ++counts_.skipped;
      return;
    }
    file(hash, store_.url_counter());
    ++counts_.urls_added;
  }

  // The slot that `e` will likely look at, fetched ahead: a look-up in a
  // table of millions waits on memory. A guess only: a bookmark in the
  // folder of the last, its address as the file gives it.
  void fetch_ahead(const FileEntry& e) const {
    if (e.is_folder || !e.in_folder || !last_section_ || e.path != last_path_) return;
    __builtin_prefetch(&filed_[filed_hash(*last_section_, e.url) & (filed_.size() - 1)]);
  }

  ImportCounts counts() const { return counts_; }

 private:
  static size_t filed_hash(int section, std::string_view url) {
    return std::hash<std::string_view>()(url) ^ (static_cast<size_t>(section) * 0x9e3779b97f4a7c15u);
  }

  // Nearly every text needs no cleaning, and a copy of each would cost
  // as much as the rest of the merge.
  static std::string_view cleaned(const std::string& text, std::string (*clean)(std::string_view),
                                  std::string& scratch, bool space_too) {
    const auto holds = [&text](char c) { return std::memchr(text.data(), c, text.size()) != nullptr; };
    const bool plain = !holds('\n') && !holds('\r') && !(space_too && holds(' '));
    if (plain) return text;
    scratch = clean(text);
    return scratch;
  }

  // The hash's high half, never 0, tells a slot in use and spares most
  // look-ups of a record that only shares the slot.
  static uint32_t tag_of(size_t hash) { return static_cast<uint32_t>(static_cast<uint64_t>(hash) >> 32) | 1; }

  bool filed(size_t hash, int section, std::string_view url) const {
    const uint32_t tag = tag_of(hash);
    for (size_t i = hash & (filed_.size() - 1); filed_[i].tag != 0; i = (i + 1) & (filed_.size() - 1)) {
      if (filed_[i].tag != tag) continue;
      const BmUrl* u = store_.url_find(filed_[i].key);
      if (u && u->section == section && u->url() == url) return true;
    }
    return false;
  }

  void file(size_t hash, int key) {
    size_t i = hash & (filed_.size() - 1);
    while (filed_[i].tag != 0) i = (i + 1) & (filed_.size() - 1);
    filed_[i] = {tag_of(hash), key};
  }

  // The key of the section of that title, added when there is none; none
  // when the store has no key left to hand out.
  std::optional<int> section_for(const std::string& title) {
    if (const auto it = sections_.find(title); it != sections_.end()) return it->second;
    if (!store_.section_add(title)) return std::nullopt;
    const int key = store_.sections().back().key;
    sections_.emplace(title, key);
    ++counts_.sections_added;
    return key;
  }

  // Bookmarks come folder by folder: the section of the one before is
  // likely the section of the next.
  std::optional<int> folder_section(const std::string& path) {
    if (!last_section_ || path != last_path_) {
      last_section_ = section_for(clean_title(path));
      last_path_ = path;
    }
    return last_section_;
  }

  // A store without sections gets the one a save would give it.
  std::optional<int> first_section() {
    if (!store_.sections().empty()) return store_.sections().front().key;
    return section_for("Unclassified");
  }

  BmStore& store_;
  std::unordered_map<std::string, int> sections_;
  // The URLs filed in each section, by a hash of both, as keys of the
  // store's own records: a million texts are not kept twice. Open
  // addressing, at most half full, in one block rather than a node per URL,
  // on large pages: each look-up lands on a slot of its own.
  struct Filed {
    uint32_t tag = 0;  // 0: free
    int key = 0;
  };
  std::vector<Filed, BigPageAllocator<Filed>> filed_;
  std::string url_scratch_, title_scratch_;
  std::string last_path_;
  std::optional<int> last_section_;
  ImportCounts counts_;
};
}  // namespace

ImportCounts merge_entries(BmStore& store, const std::vector<FileEntry>& entries) {
  Merge merge(store, entries.size());
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i + kAhead < entries.size()) merge.fetch_ahead(entries[i + kAhead]);
    merge.entry(entries[i]);
  }
  return merge.counts();
}

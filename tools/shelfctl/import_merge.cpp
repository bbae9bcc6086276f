#include "tools/shelfctl/import_merge.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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
    filed_.reserve(store.url_count() + incoming);
    for (const BmSection& s : store.sections()) sections_.try_emplace(s.title, s.key);
    store.for_each_url([&](const BmUrl& u) { filed_.emplace(filed_hash(u.section, u.url()), u.key); });
  }

  void entry(const FileEntry& e) {
    if (e.is_folder) {
      // A folder of folders alone is a step in their paths, not a section.
      if (!e.only_folders) section_for(clean_title(e.path));
      return;
    }
    const std::string url = clean_url(e.url);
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
    if (!store_.url_add(*section, url, clean_title(e.title))) {
      ++counts_.skipped;
      return;
    }
    filed_.emplace(hash, store_.url_counter());
    ++counts_.urls_added;
  }

  ImportCounts counts() const { return counts_; }

 private:
  static size_t filed_hash(int section, std::string_view url) {
    return std::hash<std::string_view>()(url) ^ (static_cast<size_t>(section) * 0x9e3779b97f4a7c15u);
  }

  bool filed(size_t hash, int section, std::string_view url) const {
    const auto [from, to] = filed_.equal_range(hash);
    for (auto it = from; it != to; ++it) {
      const BmUrl* u = store_.url_find(it->second);
      if (u && u->section == section && u->url() == url) return true;
    }
    return false;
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
  // store's own records: a million texts are not kept twice.
  std::unordered_multimap<size_t, int> filed_;
  std::string last_path_;
  std::optional<int> last_section_;
  ImportCounts counts_;
};
}  // namespace

ImportCounts merge_entries(BmStore& store, const std::vector<FileEntry>& entries) {
  Merge merge(store, entries.size());
  for (const FileEntry& e : entries) merge.entry(e);
  return merge.counts();
}
